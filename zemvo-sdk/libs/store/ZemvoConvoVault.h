#pragma once

struct ZemvoVaultRef;

namespace ZemvoCore {

class ZemvoConvo;

// The pinned-file vault reference of one room or group: its one
// "Zemvo_FileVault" row, read when the row loads and written by the row's
// Save while the reference is dirty. Owned by its conversation and working
// on the row's vault and vaultDirty. No lock of its own; every statement
// runs under the database mutex.
class ZemvoConvoVault
{
public:
    explicit ZemvoConvoVault(ZemvoConvo &convo);
    ZemvoConvoVault(const ZemvoConvoVault &) = delete;
    ZemvoConvoVault &operator=(const ZemvoConvoVault &) = delete;

    // A reference for the same upload changes nothing; another one is
    // taken, marked dirty, saved and told to the conversation list.
    void setFileVault(const ZemvoVaultRef &ref);
    void loadFileVaultDb();
    // False when the reference could not be written; it then stays dirty.
    bool saveFileVaultDb();
    // Deletes the row; with removeFiles the local copies of the vault's
    // files go first.
    void clearFileVaultDb(bool removeFiles);

private:
    // The local copies of every file the stored vault lists.
    void removeStoredFileCopies();

    ZemvoConvo &m_convo;
};

} // namespace ZemvoCore

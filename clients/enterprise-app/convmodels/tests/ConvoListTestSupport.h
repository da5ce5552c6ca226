#pragma once
// What the conversation list tests share: a signed-in SQLCipher store with
// users, conversations made as the store makes them (stored, listed in the
// process-wide conversation list), user settings over a settings file of
// the test, and an active-conversation controller the test drives.
#include "ConvoTestSupport.h"

#include "ConvoActivator.h"
#include "ConvoItem.h"
#include "Settings.h"

#include "ZemvoConvo.h"
#include "ZemvoConvoList.h"

#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

namespace ConvoListTest {

class Activator : public ConvoActivator
{
public:
    QPointer<ConvoItem> currentItem() const override { return current; }
    void refreshConvoProperties() override { ++refreshes; }
    void deactivateAllConvos() override
    {
        ++deactivations;
        current = nullptr;
    }
    void setCurrent(ConvoItem *item)
    {
        current = item;
        emit currentConvoChanged();
    }

    QPointer<ConvoItem> current;
    int refreshes = 0;
    int deactivations = 0;
};

// A signed-in store in a directory of its own, with the user settings the
// list reads (automatic unlocking on unless told otherwise).
class Store
{
public:
    bool open(const QString &userName)
    {
        if (!dir.isValid())
            return false;
        StoreTest::useDataDirectory(dir.path());
        environment = std::make_unique<EnvironmentMgr>(ZemvoEditionEnterprise, true);
        ConvoTest::installHooks(environment.get());
        if (!RowTest::createStore(RowTest::generateAccount(userName)) || !RowTest::signIn())
            return false;
        settingsFile = std::make_unique<QSettings>(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
        settings = std::make_unique<Settings>(settingsFile.get());
        settings->setAutoUnlockMessages(true);
        return ZemvoCore::getSelfUser() != nullptr;
    }

    void close()
    {
        settings.reset();
        settingsFile.reset();
        RowTest::signOut();
        ConvoTest::removeHooks();
        environment.reset();
    }

    // Signs out and in again: users and conversations read back from the
    // file.
    ZemvoCore::ZemvoConvo *reopened(const QString &vGroupID)
    {
        RowTest::signOut();
        if (!RowTest::signIn())
            return nullptr;
        ZemvoCore::loadAllUsers(false);
        ZemvoCore::ZemvoConvo::loadAllConvos(true, false);
        return ZemvoCore::getConvoWithVGroupID(vGroupID);
    }

    QTemporaryDir dir;
    std::unique_ptr<EnvironmentMgr> environment;
    std::unique_ptr<QSettings> settingsFile;
    std::unique_ptr<Settings> settings;
};

inline ZemvoCore::ZemvoConvo *oneToOne(const QString &vGroupID, ZemvoCore::ZemvoUser *peer)
{
    return new ZemvoCore::ZemvoConvo(vGroupID, QString(), {peer}, 3600, ZemvoCore::ZemvoConvo::OneToOne, true, 0,
                                     false);
}

inline ZemvoCore::ZemvoConvo *room(const QString &vGroupID, const QString &name,
                                   const QList<ZemvoCore::ZemvoUser *> &members)
{
    return new ZemvoCore::ZemvoConvo(vGroupID, name, members, 3600, ZemvoCore::ZemvoConvo::Room, true, 0, false);
}

inline ZemvoCore::ZemvoConvo *group(const QString &vGroupID, const QList<ZemvoCore::ZemvoUser *> &members)
{
    return new ZemvoCore::ZemvoConvo(vGroupID, QString(), members, 3600, ZemvoCore::ZemvoConvo::Group, true, 0,
                                     false);
}

// Sort time in microseconds from seconds.
inline void setSortTime(ZemvoCore::ZemvoConvo *convo, qint64 seconds)
{
    convo->lastSortingTimestamp = seconds * 1000000;
    convo->lastTimestamp = seconds * 1000000;
}

} // namespace ConvoListTest

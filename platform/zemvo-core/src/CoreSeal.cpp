// Values sealed with the session's local storage key.
#include "CoreSession.h"

using namespace zcore;

namespace {

seal_place placeOf(const ZemvoSealPlace *place)
{
    return place ? seal_place{place->table, place->column, place->row} : seal_place{nullptr, nullptr, nullptr};
}

bool complete(const ZemvoSealPlace *place)
{
    return !placeData(placeOf(place)).empty();
}

// Seals plain bytes; -6 without a session, -2 for empty input or an
// incomplete place.
CFDataRef sealFor(ZemvoSessionRef session, const ZemvoSealPlace *place, const Bytes &plain, int32_t *status)
{
    SessionGuard guard(session);
    if (!guard) {
        setStatus(status, ZEMVO_STATUS_NO_SESSION);
        return nullptr;
    }
    if (plain.empty() || !complete(place)) {
        setStatus(status, ZEMVO_STATUS_VALIDATION);
        return nullptr;
    }
    Bytes sealed = sealLocalAt(*guard, placeOf(place), plain);
    setStatus(status, sealed.empty() ? ZEMVO_STATUS_INTERNAL : ZEMVO_STATUS_SUCCESS);
    return newData(sealed);
}

// Opens sealed bytes; -19 for anything that does not open at this place,
// -2 for an incomplete place.
bool openFor(ZemvoSessionRef session, const ZemvoSealPlace *place, CFDataRef sealed, Bytes &plain, int32_t *status)
{
    SessionGuard guard(session);
    if (!guard) {
        setStatus(status, ZEMVO_STATUS_NO_SESSION);
        return false;
    }
    if (!complete(place)) {
        setStatus(status, ZEMVO_STATUS_VALIDATION);
        return false;
    }
    bool ok = openLocalAt(*guard, placeOf(place), bytesOf(sealed), plain);
    setStatus(status, ok ? ZEMVO_STATUS_SUCCESS : ZEMVO_STATUS_DECRYPT_INPUT);
    return ok;
}

}

extern "C" {

CFDataRef activeSessionEncryptBytes(ZemvoSessionRef session, const ZemvoSealPlace *place, CFDataRef plain,
                                    int32_t *status)
{
    return sealFor(session, place, bytesOf(plain), status);
}

CFDataRef activeSessionDecryptBytes(ZemvoSessionRef session, const ZemvoSealPlace *place, CFDataRef sealed,
                                    int32_t *status)
{
    Bytes plain;
    return openFor(session, place, sealed, plain, status) ? newData(plain) : nullptr;
}

CFDataRef activeSessionEncryptString(ZemvoSessionRef session, const ZemvoSealPlace *place, CFStringRef text,
                                     int32_t *status)
{
    SecretString utf8 = utf8Of(text);
    return sealFor(session, place, bytesOf(utf8), status);
}

CFStringRef activeSessionDecryptString(ZemvoSessionRef session, const ZemvoSealPlace *place, CFDataRef sealed,
                                       int32_t *status)
{
    Bytes plain;
    if (!openFor(session, place, sealed, plain, status))
        return nullptr;
    CFStringRef text = newString(std::string_view(reinterpret_cast<const char *>(plain.data()), plain.size()));
    if (!text)
        setStatus(status, ZEMVO_STATUS_DECRYPT_INPUT);
    return text;
}

CFDataRef activeSessionEncryptNumber(ZemvoSessionRef session, const ZemvoSealPlace *place, CFNumberRef number,
                                     int32_t *status)
{
    if (!number) {
        setStatus(status, ZEMVO_STATUS_VALIDATION);
        return nullptr;
    }
    uint64_t value = static_cast<uint64_t>(intFromNumber(number));
    Bytes plain;
    for (int shift = 56; shift >= 0; shift -= 8)
        plain.push_back(static_cast<uint8_t>(value >> shift));
    return sealFor(session, place, plain, status);
}

CFNumberRef activeSessionDecryptNumber(ZemvoSessionRef session, const ZemvoSealPlace *place, CFDataRef sealed,
                                       CFNumberRef defaultValue, int32_t *status)
{
    Bytes plain;
    // Nothing stored yet is not an error: the default stands.
    if (bytesOf(sealed).empty()) {
        SessionGuard guard(session);
        setStatus(status, guard ? ZEMVO_STATUS_SUCCESS : ZEMVO_STATUS_NO_SESSION);
        return numberFromLong(static_cast<long>(intFromNumber(defaultValue)));
    }
    if (!openFor(session, place, sealed, plain, status) || plain.size() != 8) {
        if (plain.size() != 8 && status && *status == ZEMVO_STATUS_SUCCESS)
            *status = ZEMVO_STATUS_DECRYPT_INPUT;
        return numberFromLong(static_cast<long>(intFromNumber(defaultValue)));
    }
    uint64_t value = 0;
    for (uint8_t b : plain)
        value = value << 8 | b;
    return numberFromLong(static_cast<long>(static_cast<int64_t>(value)));
}

}

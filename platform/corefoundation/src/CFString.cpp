/*
 * Implements the CFString functions over one object that keeps its text as UTF-16 units, set once
 * when it is made. Creation decodes UTF-8, ASCII or UTF-16 input into those units and returns null
 * when decoding fails. Export runs the other way through encode or, for UTF-16, puts a byte order
 * mark in front. Functions that take a string reference go through string(), which aborts on null
 * or a wrong type, so a caller's mistake ends differently from bad input.
 */
#include "CFObject.h"

#include <cstring>
#include <functional>
#include <optional>

struct __CFString final : ZCFObject {
    __CFString() : ZCFObject(ZCFTypeString) {}
    // A text may be a password or a key text: clear it before it goes.
    ~__CFString() override
    {
        // This body runs before the member is destroyed, so the storage is still valid. A plain
        // memset could be dropped by the compiler, as the memory is not read again.
        if (!units.empty())
            explicit_bzero(units.data(), units.size() * sizeof(char16_t));
    }

    // The cast is unchecked: the caller must already know that the other object is a string. Units
    // are compared as they are, without Unicode normalization, and hash() covers the same units,
    // so equal strings hash alike.
    bool equals(const ZCFObject &other) const override
    {
        return units == static_cast<const __CFString &>(other).units;
    }
    CFHashCode hash() const override { return std::hash<std::u16string>{}(units); }
    std::string describe() const override;

    // Host byte order, no byte order mark added. Lone surrogates can be in here, because the
    // UTF-16 ways in do not check pairing; encode deals with them.
    std::u16string units;
};

namespace {
constexpr char16_t kByteOrderMark = 0xFEFF;

__CFString *string(CFTypeRef ref, const char *function)
{
    return zcfCast<__CFString>(ref, ZCFTypeString, function);
}

void appendCodePoint(std::u16string &out, char32_t cp)
{
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        // Twenty bits remain and are split ten and ten. U+1F600 leaves 0xF600, which gives 0xD83D
        // and 0xDE00.
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
std::optional<std::u16string> decodeUtf8(const UInt8 *s, size_t n)
{
    std::u16string out;
    for (size_t i = 0; i < n;) {
        const UInt8 b = s[i];
        // The lead byte's high bits tell how many bytes follow; -1 marks a continuation byte or an
        // impossible lead.
        int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
        // Checked before any following byte is read. With four bytes, a lead at index 2 that needs
        // two more gives 4 >= 4 and fails.
        if (extra < 0 || i + static_cast<size_t>(extra) >= n)
            return std::nullopt;
        // The mask keeps the lead's payload: 0x1F, 0x0F or 0x07 for one, two or three following
        // bytes.
        char32_t cp = extra == 0 ? b : b & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                return std::nullopt;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // Smallest value that needs each length. C0 AF decodes to 0x2F, below 0x80, so it is
        // refused as overlong.
        static constexpr char32_t minimum[] = {0, 0x80, 0x800, 0x10000};
        if (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return std::nullopt;
        appendCodePoint(out, cp);
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

// Expects a code point that is no surrogate; encode filters those out first. 0xFC becomes C3 BC.
void appendUtf8(std::string &out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// A lone surrogate (or, for ASCII, any non-ASCII character) becomes the loss
// byte, or fails the whole conversion when there is none.
std::optional<std::string> encode(const std::u16string &units, CFStringEncoding encoding, UInt8 lossByte)
{
    std::string out;
    for (size_t i = 0; i < units.size(); ++i) {
        char32_t cp = units[i];
        bool lost = false;
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00
            && units[i + 1] <= 0xDFFF) {
            // The increment consumes the low half too, so a pair counts as one character and costs
            // one loss byte in ASCII, not two.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (units[++i] - 0xDC00);
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            lost = true;
        }
        if (encoding == kCFStringEncodingASCII && cp > 0x7F)
            lost = true;
        if (lost) {
            // Zero means that no loss byte was given, so a zero byte cannot serve as the
            // replacement.
            if (lossByte == 0)
                return std::nullopt;
            out.push_back(static_cast<char>(lossByte));
        } else {
            appendUtf8(out, cp);
        }
    }
    return out;
}

bool isByteEncoding(CFStringEncoding encoding)
{
    return encoding == kCFStringEncodingUTF8 || encoding == kCFStringEncodingASCII;
}

std::optional<std::u16string> decodeUtf16(const UInt8 *bytes, size_t n, bool external)
{
    if (n % 2 != 0)
        return std::nullopt;
    std::u16string out(n / 2, u'\0');
    if (n)
        std::memcpy(out.data(), bytes, n);
    if (external && !out.empty()) {
        // A mark that reads as 0xFFFE shows the opposite byte order, so the remaining units are
        // swapped: 0x4100 becomes 0x0041. Without a mark the units are taken in host order.
        if (out.front() == kByteOrderMark) {
            out.erase(0, 1);
        } else if (out.front() == 0xFFFE) {
            out.erase(0, 1);
            for (char16_t &u : out)
                u = static_cast<char16_t>((u >> 8) | (u << 8));
        }
    }
    return out;
}

// The new object starts with a reference count of one, which belongs to the caller.
CFStringRef make(std::u16string units)
{
    auto *result = new __CFString;
    result->units = std::move(units);
    return result;
}
}

std::string __CFString::describe() const
{
    // The loss byte is not zero, so encode cannot fail here and lone surrogates show as question
    // marks.
    return encode(units, kCFStringEncodingUTF8, '?').value_or(std::string());
}

extern "C" {

CFTypeID CFStringGetTypeID(void)
{
    return ZCFTypeString;
}

CFStringRef CFStringCreateWithCString(CFAllocatorRef allocator, const char *cString, CFStringEncoding encoding)
{
    if (!cString)
        zcfMisuse("CFStringCreateWithCString");
    // The text ends at its first zero byte, whatever the encoding, and a leading byte order mark
    // is kept as text.
    return CFStringCreateWithBytes(allocator, reinterpret_cast<const UInt8 *>(cString),
                                   static_cast<CFIndex>(std::strlen(cString)), encoding, false);
}

CFStringRef CFStringCreateWithBytes(CFAllocatorRef, const UInt8 *bytes, CFIndex length, CFStringEncoding encoding,
                                    Boolean isExternalRepresentation)
{
    if (length < 0 || (length > 0 && !bytes))
        zcfMisuse("CFStringCreateWithBytes");
    const size_t n = static_cast<size_t>(length);
    std::optional<std::u16string> units;
    if (encoding == kCFStringEncodingUnicode) {
        units = decodeUtf16(bytes, n, isExternalRepresentation);
    } else if (isByteEncoding(encoding)) {
        // ASCII shares the UTF-8 decoder, then anything above 0x7F is refused. An encoding that
        // matches neither branch leaves units unset and gives null.
        units = decodeUtf8(bytes, n);
        if (units && encoding == kCFStringEncodingASCII)
            for (char16_t u : *units)
                if (u > 0x7F)
                    return nullptr;
    }
    return units ? make(std::move(*units)) : nullptr;
}

CFStringRef CFStringCreateWithCharacters(CFAllocatorRef, const UniChar *chars, CFIndex length)
{
    if (length < 0 || (length > 0 && !chars))
        zcfMisuse("CFStringCreateWithCharacters");
    return make(std::u16string(reinterpret_cast<const char16_t *>(chars), static_cast<size_t>(length)));
}

// Counts UTF-16 units, so a character outside the basic plane counts as two.
CFIndex CFStringGetLength(CFStringRef ref)
{
    return static_cast<CFIndex>(string(ref, "CFStringGetLength")->units.size());
}

CFDataRef CFStringCreateExternalRepresentation(CFAllocatorRef allocator, CFStringRef ref, CFStringEncoding encoding,
                                               UInt8 lossByte)
{
    const std::u16string &units = string(ref, "CFStringCreateExternalRepresentation")->units;
    if (encoding == kCFStringEncodingUnicode) {
        std::u16string withMark = kByteOrderMark + units;
        return CFDataCreate(allocator, reinterpret_cast<const UInt8 *>(withMark.data()),
                            static_cast<CFIndex>(withMark.size() * 2));
    }
    if (!isByteEncoding(encoding))
        return nullptr;
    std::optional<std::string> bytes = encode(units, encoding, lossByte);
    if (!bytes)
        return nullptr;
    return CFDataCreate(allocator, reinterpret_cast<const UInt8 *>(bytes->data()), static_cast<CFIndex>(bytes->size()));
}

Boolean CFStringGetCString(CFStringRef ref, char *buffer, CFIndex bufferSize, CFStringEncoding encoding)
{
    const std::u16string &units = string(ref, "CFStringGetCString")->units;
    if (!buffer || bufferSize <= 0 || !isByteEncoding(encoding))
        return false;
    std::optional<std::string> bytes = encode(units, encoding, 0);
    // The size excludes the terminator, so it must be strictly below bufferSize. On failure the
    // buffer is left untouched.
    if (!bytes || static_cast<CFIndex>(bytes->size()) >= bufferSize)
        return false;
    std::memcpy(buffer, bytes->c_str(), bytes->size() + 1);
    return true;
}

CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding)
{
    if (length < 0)
        return 0;
    if (encoding == kCFStringEncodingUnicode)
        return length * 2;
    // One unit takes at most three UTF-8 bytes, and a pair takes four for its two units. The
    // terminator that CFStringGetCString writes is not included.
    return encoding == kCFStringEncodingASCII ? length : length * 3;
}

} // extern "C"

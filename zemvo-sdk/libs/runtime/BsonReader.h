#pragma once

#include <QByteArray>
#include <QVariantHash>
#include <QVariantList>

typedef struct _bson_t bson_t;

// Turns one BSON document into a QVariantHash: nested documents become
// hashes, arrays lists, binary data QByteArray, booleans the ints 1 and 0.
// Element types without a mapping (ObjectId, dates, null, regex, code,
// timestamps, Decimal128, min/max keys...) are skipped.
//
// `ok` is true only when the whole document, nested ones included, was read
// without corruption; otherwise `hash` is empty. A document nested deeper
// than kMaxDepth levels is refused as corrupt (with a warning in the log):
// every level costs stack, and no payload needs more.
class BsonReader
{
public:
    static constexpr int kMaxDepth = 64;

    explicit BsonReader(const QByteArray &bytes);

    bool ok = false;
    QVariantHash hash;

    // Convert what can be read; corrupt data ends the visit early and sets
    // *corrupt when given.
    static QVariantHash hashFromBson(const bson_t *document, bool *corrupt = nullptr);
    static QVariantList listFromBson(const bson_t *document, bool *corrupt = nullptr);
};

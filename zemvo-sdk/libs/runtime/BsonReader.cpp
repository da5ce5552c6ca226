#include "BsonReader.h"

#include "ZemvoRuntimeLog.h"

#include <bson/bson.h>

#include <type_traits>


namespace {

struct Visit {
    QVariantHash *hash = nullptr; // exactly one of hash and list is set
    QVariantList *list = nullptr;
    int depth = 0;                // nesting level of this container, the top document is 0
    bool corrupt = false;
    bool tooDeep = false;         // set with corrupt; reported once by the outermost visit
};

void add(Visit *visit, const char *key, QVariant value)
{
    if (visit->hash)
        visit->hash->insert(QString::fromUtf8(key), std::move(value));
    else
        visit->list->append(std::move(value));
}

const bson_visitor_t &visitor();

// Visits every element of one document into the given container; false when
// the document or one of its elements is corrupt.
bool visitDocument(const bson_t *document, Visit &visit)
{
    bson_iter_t iter;
    if (!bson_iter_init(&iter, document))
        return false;
    const bool stopped = bson_iter_visit_all(&iter, &visitor(), &visit);
    return !stopped && !visit.corrupt && iter.err_off == 0;
}

// Converts a nested document or array one level below `parent`. Each level
// costs stack, so input nested deeper than any payload needs is refused
// rather than followed; true when the child was read whole.
template <class Container>
bool visitChild(Visit *parent, const bson_t *child, Container &value)
{
    Visit visit;
    if constexpr (std::is_same_v<Container, QVariantHash>)
        visit.hash = &value;
    else
        visit.list = &value;
    visit.depth = parent->depth + 1;
    const bool good = visit.depth <= BsonReader::kMaxDepth && visitDocument(child, visit);
    parent->tooDeep |= visit.tooDeep || visit.depth > BsonReader::kMaxDepth;
    parent->corrupt |= !good;
    return good;
}

bool onDocument(const bson_iter_t *, const char *key, const bson_t *child, void *data)
{
    auto *visit = static_cast<Visit *>(data);
    QVariantHash value;
    const bool good = visitChild(visit, child, value);
    add(visit, key, value);
    return !good; // true stops the visit
}

// An array directly inside an array is flattened into the outer list.
bool onArray(const bson_iter_t *, const char *key, const bson_t *child, void *data)
{
    auto *visit = static_cast<Visit *>(data);
    QVariantList value;
    const bool good = visitChild(visit, child, value);
    if (visit->list)
        visit->list->append(value);
    else
        add(visit, key, value);
    return !good;
}

// Visits a top-level document and reports input refused for its nesting.
bool visitTop(const bson_t *document, Visit &visit)
{
    const bool good = visitDocument(document, visit);
    if (visit.tooDeep)
        qCWarning(lcRuntime).noquote() << "BSON READER: document refused, it nests deeper than"
                                       << BsonReader::kMaxDepth << "levels.";
    return good;
}

bool onDouble(const bson_iter_t *, const char *key, double value, void *data)
{
    add(static_cast<Visit *>(data), key, value);
    return false;
}

bool onUtf8(const bson_iter_t *, const char *key, size_t length, const char *text, void *data)
{
    add(static_cast<Visit *>(data), key, QString::fromUtf8(text, int(length)));
    return false;
}

bool onBinary(const bson_iter_t *, const char *key, bson_subtype_t, size_t length, const uint8_t *bytes,
              void *data)
{
    add(static_cast<Visit *>(data), key, QByteArray(reinterpret_cast<const char *>(bytes), int(length)));
    return false;
}

bool onBool(const bson_iter_t *, const char *key, bool value, void *data)
{
    add(static_cast<Visit *>(data), key, int(value ? 1 : 0));
    return false;
}

bool onInt32(const bson_iter_t *, const char *key, int32_t value, void *data)
{
    add(static_cast<Visit *>(data), key, int(value));
    return false;
}

bool onInt64(const bson_iter_t *, const char *key, int64_t value, void *data)
{
    add(static_cast<Visit *>(data), key, qlonglong(value));
    return false;
}

void onCorrupt(const bson_iter_t *, void *data)
{
    static_cast<Visit *>(data)->corrupt = true;
}

const bson_visitor_t &visitor()
{
    static const bson_visitor_t table = [] {
        bson_visitor_t v{};
        v.visit_corrupt = onCorrupt;
        v.visit_double = onDouble;
        v.visit_utf8 = onUtf8;
        v.visit_document = onDocument;
        v.visit_array = onArray;
        v.visit_binary = onBinary;
        v.visit_bool = onBool;
        v.visit_int32 = onInt32;
        v.visit_int64 = onInt64;
        return v;
    }();
    return table;
}

// Owns a document made by libbson (a plain holder: bson_t's alignment
// attribute does not survive as a template argument).
struct OwnedDocument {
    explicit OwnedDocument(bson_t *document) : get(document) {}
    ~OwnedDocument()
    {
        if (get)
            bson_destroy(get);
    }
    OwnedDocument(const OwnedDocument &) = delete;
    OwnedDocument &operator=(const OwnedDocument &) = delete;
    bson_t *const get;
};

} // namespace

BsonReader::BsonReader(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    const OwnedDocument document(
        bson_new_from_data(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size())));
    if (!document.get)
        return;
    bool corrupt = false;
    QVariantHash converted = hashFromBson(document.get, &corrupt);
    if (corrupt)
        return;
    ok = true;
    hash = std::move(converted);
}

QVariantHash BsonReader::hashFromBson(const bson_t *document, bool *corrupt)
{
    QVariantHash result;
    Visit visit;
    visit.hash = &result;
    const bool good = visitTop(document, visit);
    if (corrupt)
        *corrupt = !good;
    return result;
}

QVariantList BsonReader::listFromBson(const bson_t *document, bool *corrupt)
{
    QVariantList result;
    Visit visit;
    visit.list = &result;
    const bool good = visitTop(document, visit);
    if (corrupt)
        *corrupt = !good;
    return result;
}

#pragma once

#include "ZemvoSealSite.h"

#include <QByteArray>

// A site as a C library takes it: a struct of three UTF-8 texts, table,
// column and row, in that order (the core library's ZemvoSealPlace, the
// crypto library's seal_place). The texts live as long as this.
template <typename CPlace>
class ZemvoSealSiteTexts
{
public:
    explicit ZemvoSealSiteTexts(const ZemvoSealSite &site)
        : m_table(site.table.toUtf8())
        , m_column(site.column.toUtf8())
        , m_row(site.row.toUtf8())
        , m_place{m_table.constData(), m_column.constData(), m_row.constData()}
    {
    }
    ZemvoSealSiteTexts(const ZemvoSealSiteTexts &) = delete;
    ZemvoSealSiteTexts &operator=(const ZemvoSealSiteTexts &) = delete;

    const CPlace *get() const { return &m_place; }

private:
    QByteArray m_table, m_column, m_row;
    CPlace m_place;
};

#pragma once

#include "acquisition/marc/Resource.h"

#include <QString>
#include <stdexcept>

namespace dedizo {

// A failure of a catalogue source the user should read: the text names the
// server and says what went wrong ("连接服务器失败。服务器 A ...").
class CatalogError : public std::runtime_error
{
public:
    explicit CatalogError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// One outside catalogue source ("server") of the catalogue browser.
// Search: field 0 = standard number, 1 = title, anything else = any word.
// GetItem: the full record of a hit, by the hit's URL (its key).
class CatalogSpider
{
public:
    virtual ~CatalogSpider() = default;
    virtual void Search(int field, const QString& value, Resources& result) = 0;
    virtual void GetItem(const QString& key, Resource& result) = 0;

    // The name shown to the user ("服务器 A").
    QString name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }

private:
    QString m_name;
};

// Abstract database source: its records are complete in the search result, so
// GetItem hands back only the key (Title empty) and the caller takes the hit.
class DBSpider : public CatalogSpider
{
public:
    void GetItem(const QString& key, Resource& result) override
    {
        result = Resource();
        result.url = key;
    }
};

} // namespace dedizo

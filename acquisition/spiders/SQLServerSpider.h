#pragma once

#include "acquisition/spiders/CatalogSpider.h"
#include "core/Connection.h"

#include <memory>

namespace dedizo {

// The catalogue database: table BookInfo, read with SQL. The connection is
// opened on first use and kept; a failed statement closes it and says
// "连接服务器失败。".
class SQLServerSpider : public DBSpider
{
public:
    explicit SQLServerSpider(const ConnectParams& catalogue);
    ~SQLServerSpider() override;

    void Search(int field, const QString& value, Resources& result) override;

    // The statement a search runs on `dialect`.
    static QString searchStatement(const SqlDialect& dialect, int field, const QString& value);
    // "CNY38.00" / "￥38" / "38元" as an amount; 0 when unreadable.
    static Currency priceOf(const QString& text);

private:
    ConnectParams m_params;
    std::unique_ptr<Connection> m_conn;
};

} // namespace dedizo

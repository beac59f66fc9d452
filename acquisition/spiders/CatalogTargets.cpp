/*
 * Checks, stores and tries the catalogue browser's Z39.50/SRU targets. checkCatalogTarget must
 * pass before a target is tested here, writeCatalogTargets rewrites the numbered Config.ini
 * sections through CatalogSettings, and testCatalogTarget runs one real title search through a
 * Z3950Spider.
 */
#include "acquisition/spiders/CatalogTargets.h"

#include "acquisition/spiders/CatalogDownloader.h"
#include "core/ConfigManager.h"

#include <QRegularExpression>

namespace dedizo {

QString checkCatalogTarget(const CatalogTarget& target)
{
    if (target.name.trimmed().isEmpty())
        return QStringLiteral("名称不能为空。");
    const QString address = target.address.trimmed();
    if (address.isEmpty())
        return QStringLiteral("地址不能为空。");
    static const QRegularExpression z3950(QStringLiteral("^[^\\s:/]+:\\d{1,5}/\\S+$"));
    static const QRegularExpression sru(QStringLiteral("^sru:https?://\\S+$"),
                                        QRegularExpression::CaseInsensitiveOption);
    if (!z3950.match(address).hasMatch() && !sru.match(address).hasMatch())
        return QStringLiteral("地址应为 主机:端口/数据库（Z39.50）或 sru:http://主机:端口/路径（SRU）。");
    if (target.timeoutSeconds < 1)
        return QStringLiteral("超时应至少为 1 秒。");
    return {};
}

void writeCatalogTargets(ConfigManager& config, const QList<CatalogTarget>& targets)
{
    // Sections read by CatalogSettings::read: the presets' numbers always,
    // later ones up to the first without an address.
    const int before = int(CatalogSettings::read(config).targets.size());
    // One section past the largest count is also cleared. Example: 3 stored, 2 in the list and 4
    // presets give last 5, so sections 1–2 are written and 3–5 emptied.
    const int last = int(std::max({qsizetype(before), targets.size(), presetCatalogTargets().size()})) + 1;
    for (int n = 1; n <= last; ++n) {
        if (n <= targets.size())
            CatalogSettings::writeTarget(config, n, targets.at(n - 1));
        else
            CatalogSettings::clearTarget(config, n);
    }
}

bool testCatalogTarget(const CatalogTarget& target, QString* message)
{
    // message must not be null; a target that fails the check returns before any connection is
    // tried.
    const QString problem = checkCatalogTarget(target);
    if (!problem.isEmpty()) {
        *message = problem;
        return false;
    }
    // Only CatalogError is caught and turned into the message; any other exception leaves this
    // function.
    try {
        Z3950Spider spider(target.name, target);
        Resources hits;
        spider.Search(sfTitle, QStringLiteral("test"), hits);
        *message = QStringLiteral("连接成功：%1（%2）检索“test”得到 %3 条记录。")
                       .arg(target.name, target.address)
                       .arg(hits.size());
        return true;
    } catch (const CatalogError& e) {
        *message = e.message();
    }
    return false;
}

} // namespace dedizo

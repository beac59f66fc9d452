#pragma once

#include "acquisition/spiders/Z3950Spider.h"

#include <QList>
#include <QString>

namespace dedizo {

class ConfigManager;

// The Z39.50/SRU target list of the catalogue browser's settings, without
// windows: checking an entry, storing the list, trying a connection.

// Empty when the target can be stored; otherwise what is wrong with it
// ("名称不能为空。", "地址应为 主机:端口/数据库 或 sru:http://…").
QString checkCatalogTarget(const CatalogTarget& target);

// Stores the list as Config.ini's [CatalogTarget1] … in its order (the
// browser's "服务器 Z1" …); a preset left out stays out (its section keeps an
// empty address) and sections after the list are emptied.
void writeCatalogTargets(ConfigManager& config, const QList<CatalogTarget>& targets);

// Connects and searches the target once (a title "test"); true with
// "连接成功：…" or false with the reason, the target named.
bool testCatalogTarget(const CatalogTarget& target, QString* message);

} // namespace dedizo

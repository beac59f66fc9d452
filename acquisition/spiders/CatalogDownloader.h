#pragma once

#include "acquisition/spiders/CatalogSpider.h"
#include "acquisition/spiders/Z3950Spider.h"
#include "core/ConfigManager.h"
#include "core/Connection.h"

#include <memory>
#include <vector>

namespace dedizo {

// Where the catalogue sources are, as Config.ini says:
//   [UI] EnableLocalCatalogServer, CatalogServer
//   [Catalog] UCSHost, NLCHost (the two web catalogues)
//   [CatalogTarget1] ... Name, Address, Syntax, Charset, User, Password (scrambled),
//   Enabled, Timeout: the Z39.50/SRU targets; the first ones default to the presets.
struct CatalogSettings
{
    QString ucsHost;
    QString nlcHost;
    bool enableLocalCatalogServer = false;
    int catalogServer = 0;
    QList<CatalogTarget> targets;
    ConnectParams catalogueDatabase;
    ProxyInfo proxy;

    static CatalogSettings read(const ConfigManager& config);
    static void writeTarget(ConfigManager& config, int number, const CatalogTarget& target);
    // Leaves target section `number` without an address: no target (also no preset).
    static void clearTarget(ConfigManager& config, int number);
    static void writeCatalogServer(ConfigManager& config, int server);
};

// One spider per server, created on first use. Server indices: 0 "服务器 A"
// (union catalogue), 1 "服务器 B" (national library), 2 "服务器 D" (catalogue
// database), 3 and on "服务器 Z1" ... (the configured targets in order).
class CatalogDownloader
{
public:
    static constexpr int kServerA = 0;
    static constexpr int kServerB = 1;
    static constexpr int kServerD = 2;
    static constexpr int kFirstTarget = 3;

    explicit CatalogDownloader(CatalogSettings settings, int server = 0);
    ~CatalogDownloader();

    int serverCount() const { return kFirstTarget + int(m_settings.targets.size()); }
    // "服务器 A", ..., "服务器 Z1"
    QString serverName(int index) const;
    // "A", "B", "D", "Z1" ...; -1 for an unknown id.
    QString serverId(int index) const;
    int indexOfId(const QString& id) const;
    // Whether the browser offers the server (D only when enabled, targets when enabled).
    bool isOffered(int index) const;

    // Stores n when it names a server (else 0) and creates its spider.
    void SetServer(int n);
    int server() const { return FServer; }
    CatalogSpider* GetActiveSpider();

    const CatalogSettings& settings() const { return m_settings; }

private:
    CatalogSettings m_settings;
    int FServer = 0;
    std::vector<std::unique_ptr<CatalogSpider>> FSpiders;
};

} // namespace dedizo

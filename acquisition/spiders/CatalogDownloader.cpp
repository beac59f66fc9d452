/*
 * Reads and writes the catalogue source settings in Config.ini and creates one spider per chosen
 * server. CatalogSettings::read fills the web catalogue hosts, the local-server flag, the proxy
 * and the numbered target sections, with presets as defaults. CatalogDownloader maps server
 * indices to ids ("A", "B", "D", "Z1" ...) and creates the matching spider in SetServer on first
 * use, caching it in FSpiders. GetActiveSpider returns the current server's spider.
 */
#include "acquisition/spiders/CatalogDownloader.h"

#include "acquisition/spiders/AlephSpider.h"
#include "acquisition/spiders/SQLServerSpider.h"
#include "core/Scramble.h"

#include <QRandomGenerator>

namespace dedizo {

namespace {

// Target sections are numbered from 1 up to this bound.
constexpr int kMaxTargets = 99;

} // namespace

CatalogSettings CatalogSettings::read(const ConfigManager& config)
{
    CatalogSettings s;
    s.ucsHost = config.valueOr(Setting::CatalogUcsHost, UCSSpider::defaultHost()).toString();
    s.nlcHost = config.valueOr(Setting::CatalogNlcHost, NLCSpider::defaultHost()).toString();
    s.enableLocalCatalogServer = config.flag(Setting::EnableLocalCatalogServer);
    // When no server is configured, the default is chosen at random between 0 and 1, which are A
    // and B.
    s.catalogServer =
        config.valueOr(Setting::CatalogServer, int(QRandomGenerator::global()->bounded(2))).toInt();
    s.proxy = config.ReadProxyInfo();
    const QList<CatalogTarget> presets = presetCatalogTargets();
    for (int n = 1; n <= kMaxTargets; ++n) {
        const QString item = QString::number(n);
        const CatalogTarget preset = n <= presets.size() ? presets.at(n - 1) : CatalogTarget();
        CatalogTarget t;
        t.address = config.valueOr(Setting::CatalogTargetAddress, preset.address, item).toString().trimmed();
        // An empty address within the preset range only skips that section; beyond the presets it
        // ends the list. With 3 presets and section 2 cleared, sections 1, 3, 4 ... are read up to
        // the first empty section after 3, and section 3 then becomes Z2.
        if (t.address.isEmpty()) {
            if (n > presets.size())
                break;
            continue;
        }
        t.name = config.valueOr(Setting::CatalogTargetName, preset.name, item).toString();
        t.syntax = config.valueOr(Setting::CatalogTargetSyntax, preset.syntax, item).toString();
        t.charset = config.valueOr(Setting::CatalogTargetCharset, preset.charset, item).toString();
        t.user = config.value(Setting::CatalogTargetUser, item).toString();
        // Passwords are stored scrambled; writeTarget applies scramble and read undoes it here.
        t.password = unscramble(config.value(Setting::CatalogTargetPassword, item).toString());
        t.enabled = config.valueOr(Setting::CatalogTargetEnabled, preset.enabled, item).toBool();
        t.timeoutSeconds = config.value(Setting::CatalogTargetTimeout, item).toInt();
        s.targets.append(t);
    }
    return s;
}

void CatalogSettings::writeTarget(ConfigManager& config, int number, const CatalogTarget& t)
{
    const QString item = QString::number(number);
    config.setValue(Setting::CatalogTargetName, t.name, item);
    config.setValue(Setting::CatalogTargetAddress, t.address, item);
    config.setValue(Setting::CatalogTargetSyntax, t.syntax, item);
    config.setValue(Setting::CatalogTargetCharset, t.charset, item);
    config.setValue(Setting::CatalogTargetUser, t.user, item);
    config.setValue(Setting::CatalogTargetPassword, scramble(t.password), item);
    config.setValue(Setting::CatalogTargetEnabled, t.enabled, item);
    config.setValue(Setting::CatalogTargetTimeout, t.timeoutSeconds, item);
}

void CatalogSettings::clearTarget(ConfigManager& config, int number)
{
    // An empty address overrides the preset default in read, so the section is skipped rather than
    // falling back to the preset.
    config.setValue(Setting::CatalogTargetAddress, QString(), QString::number(number));
}

void CatalogSettings::writeCatalogServer(ConfigManager& config, int server)
{
    config.setValue(Setting::CatalogServer, server);
}

CatalogDownloader::CatalogDownloader(CatalogSettings settings, int server) : m_settings(std::move(settings))
{
    // One empty slot per server; spiders are created only in SetServer.
    FSpiders.resize(size_t(serverCount()));
    SetServer(server);
}

CatalogDownloader::~CatalogDownloader() = default;

QString CatalogDownloader::serverId(int index) const
{
    switch (index) {
    case kServerA:
        return QStringLiteral("A");
    case kServerB:
        return QStringLiteral("B");
    case kServerD:
        return QStringLiteral("D");
    default:
        // Target ids count from 1, so index 3 is "Z1" and index 5 is "Z3". Out-of-range indices
        // give an empty id.
        return index >= kFirstTarget && index < serverCount()
                   ? QStringLiteral("Z%1").arg(index - kFirstTarget + 1)
                   : QString();
    }
}

QString CatalogDownloader::serverName(int index) const
{
    const QString id = serverId(index);
    return id.isEmpty() ? QString() : QStringLiteral("服务器 ") + id;
}

int CatalogDownloader::indexOfId(const QString& id) const
{
    for (int i = 0; i < serverCount(); ++i) {
        // Matching trims the given id and ignores case, so " z1" finds index 3.
        if (serverId(i).compare(id.trimmed(), Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

bool CatalogDownloader::isOffered(int index) const
{
    if (index == kServerD)
        return m_settings.enableLocalCatalogServer;
    if (index >= kFirstTarget && index < serverCount())
        return m_settings.targets.at(index - kFirstTarget).enabled;
    return index == kServerA || index == kServerB;
}

void CatalogDownloader::SetServer(int n)
{
    // An out-of-range index falls back to server A (0). The spider is created only once per slot
    // and then reused.
    FServer = n >= 0 && n < serverCount() ? n : 0;
    auto& slot = FSpiders[size_t(FServer)];
    if (slot)
        return;
    if (FServer == kServerA || FServer == kServerB) {
        std::unique_ptr<AlephSpider> aleph;
        if (FServer == kServerA)
            aleph = std::make_unique<UCSSpider>(m_settings.ucsHost);
        else
            aleph = std::make_unique<NLCSpider>(m_settings.nlcHost);
        // Only the web catalogue spiders get the configured proxy.
        aleph->httpClient().setProxy(m_settings.proxy);
        slot = std::move(aleph);
    } else if (FServer == kServerD) {
        slot = std::make_unique<SQLServerSpider>(m_settings.catalogueDatabase);
    } else {
        slot =
            std::make_unique<Z3950Spider>(serverName(FServer), m_settings.targets.at(FServer - kFirstTarget));
    }
}

CatalogSpider* CatalogDownloader::GetActiveSpider()
{
    return FSpiders[size_t(FServer)].get();
}

} // namespace dedizo

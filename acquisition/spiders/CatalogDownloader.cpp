#include "acquisition/spiders/CatalogDownloader.h"

#include "acquisition/spiders/AlephSpider.h"
#include "acquisition/spiders/SQLServerSpider.h"
#include "core/Scramble.h"

#include <QRandomGenerator>

namespace dedizo {

namespace {

const QString kUI = QStringLiteral("UI");
const QString kCatalog = QStringLiteral("Catalog");
constexpr int kMaxTargets = 99;

QString targetSection(int number)
{
    return QStringLiteral("CatalogTarget%1").arg(number);
}

} // namespace

CatalogSettings CatalogSettings::read(const ConfigManager& config)
{
    CatalogSettings s;
    s.ucsHost = config.ReadString(kCatalog, QStringLiteral("UCSHost"), UCSSpider::defaultHost());
    s.nlcHost = config.ReadString(kCatalog, QStringLiteral("NLCHost"), NLCSpider::defaultHost());
    s.enableLocalCatalogServer = config.ReadBoolean(kUI, QStringLiteral("EnableLocalCatalogServer"), false);
    s.catalogServer =
        config.ReadInteger(kUI, QStringLiteral("CatalogServer"), int(QRandomGenerator::global()->bounded(2)));
    s.proxy = config.ReadProxyInfo();
    const QList<CatalogTarget> presets = presetCatalogTargets();
    for (int n = 1; n <= kMaxTargets; ++n) {
        const QString section = targetSection(n);
        const CatalogTarget preset = n <= presets.size() ? presets.at(n - 1) : CatalogTarget();
        CatalogTarget t;
        t.address = config.ReadString(section, QStringLiteral("Address"), preset.address).trimmed();
        if (t.address.isEmpty()) {
            if (n > presets.size())
                break;
            continue;
        }
        t.name = config.ReadString(section, QStringLiteral("Name"), preset.name);
        t.syntax = config.ReadString(section, QStringLiteral("Syntax"), preset.syntax);
        t.charset = config.ReadString(section, QStringLiteral("Charset"), preset.charset);
        t.user = config.ReadString(section, QStringLiteral("User"), QString());
        t.password = unscramble(config.ReadString(section, QStringLiteral("Password"), QString()));
        t.enabled = config.ReadBoolean(section, QStringLiteral("Enabled"), preset.enabled);
        t.timeoutSeconds = config.ReadInteger(section, QStringLiteral("Timeout"), 30);
        s.targets.append(t);
    }
    return s;
}

void CatalogSettings::writeTarget(ConfigManager& config, int number, const CatalogTarget& t)
{
    const QString section = targetSection(number);
    config.WriteString(section, QStringLiteral("Name"), t.name);
    config.WriteString(section, QStringLiteral("Address"), t.address);
    config.WriteString(section, QStringLiteral("Syntax"), t.syntax);
    config.WriteString(section, QStringLiteral("Charset"), t.charset);
    config.WriteString(section, QStringLiteral("User"), t.user);
    config.WriteString(section, QStringLiteral("Password"), scramble(t.password));
    config.WriteBoolean(section, QStringLiteral("Enabled"), t.enabled);
    config.WriteInteger(section, QStringLiteral("Timeout"), t.timeoutSeconds);
}

void CatalogSettings::clearTarget(ConfigManager& config, int number)
{
    config.WriteString(targetSection(number), QStringLiteral("Address"), QString());
}

void CatalogSettings::writeCatalogServer(ConfigManager& config, int server)
{
    config.WriteInteger(kUI, QStringLiteral("CatalogServer"), server);
}

CatalogDownloader::CatalogDownloader(CatalogSettings settings, int server) : m_settings(std::move(settings))
{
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

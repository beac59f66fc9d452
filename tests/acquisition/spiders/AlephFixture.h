#pragma once

#include "FixtureHttpServer.h"

#include <QFile>
#include <QUrlQuery>

namespace dedizo::test {

// The web catalogue as the fixture pages under tests/data/aleph show it:
// the session page, the hit list and the MARC views of hits 1 and 2.
// `sessionPage` replaces the session page (a page without the search form).
class AlephFixture
{
public:
    AlephFixture()
        : server([this](const QString& target) {
              const QString lower = target.toLower();
              FixtureHttpServer::Answer a;
              if (lower.contains(QLatin1String("func=option-update")))
                  a.body = sessionPage.isEmpty() ? page("session.html") : sessionPage;
              else if (lower.contains(QLatin1String("func=find-b")))
                  a.body = page("result.html");
              else if (lower.contains(QLatin1String("set_entry=000001")))
                  a.body = page("full1.html");
              else if (lower.contains(QLatin1String("set_entry=000002")))
                  a.body = page("full2.html");
              else
                  a.status = 404;
              return a;
          })
    {
    }

    QByteArray page(const char* name) const
    {
        QFile f(QStringLiteral(DEDIZO_TEST_DATA_DIR "/aleph/") + QLatin1String(name));
        f.open(QIODevice::ReadOnly);
        return f.readAll().replace("{BASE}", server.base().toUtf8());
    }

    // The searches sent (find-b requests) as their query items.
    QList<QUrlQuery> searches() const
    {
        QList<QUrlQuery> out;
        for (const QString& r : server.requests()) {
            if (r.contains(QLatin1String("func=find-b")))
                out.append(QUrlQuery(r.mid(r.indexOf(QLatin1Char('?')) + 1)));
        }
        return out;
    }
    int sessionRequests() const
    {
        int n = 0;
        for (const QString& r : server.requests())
            n += r.contains(QLatin1String("func=option-update")) ? 1 : 0;
        return n;
    }

    QByteArray sessionPage;
    FixtureHttpServer server;
};

} // namespace dedizo::test

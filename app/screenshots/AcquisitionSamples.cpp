/*
 * Registers screenshot windows for the catalogue-acquisition side: the catalogue browser showing a
 * title search with five sample hits, the catalogue targets dialog over the preset targets, and
 * the online MARC form over its sample resources. Each factory builds its window under the given
 * parent and returns it for the screenshot run to show and save.
 */
#include "acquisition/kelvgate/ui/KelvMarcForm.h"
#include "acquisition/spiders/CatalogDownloader.h"
#include "acquisition/spiders/Z3950Spider.h"
#include "acquisition/spiders/ui/CatalogBrowserForm.h"
#include "acquisition/spiders/ui/CatalogTargetsDialog.h"
#include "app/screenshots/SampleWindows.h"
#include "app/screenshots/ScreenshotSamples.h"
#include "core/ConfigManager.h"
#include "core/DataModule.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace dedizo {

namespace {

// Five hits for the search shown in the browser. Only title, responsibility, place, publisher,
// date and class number are filled; every other Resource field keeps its default.
Resources sampleHits()
{
    auto hit = [](const char* title, const char* who, const char* place, const char* publisher,
                  const char* date, const char* cls) {
        Resource r;
        r.title = QString::fromUtf8(title);
        r.responsibility = QString::fromUtf8(who);
        r.publicationPlace = QString::fromUtf8(place);
        r.publisher = QString::fromUtf8(publisher);
        r.publicationDate = QString::fromUtf8(date);
        r.classNumber = QString::fromUtf8(cls);
        return r;
    };
    return {hit("红楼梦", "曹雪芹, 高鹗著", "北京", "人民文学出版社", "2008", "I242.4"),
            hit("红楼梦 : 脂评汇校本", "曹雪芹著 ; 脂砚斋评", "北京", "中华书局", "2014", "I242.4"),
            hit("红楼梦人物论", "王昆仑著", "北京", "生活·读书·新知三联书店", "2006", "I207.411"),
            hit("红楼梦魇", "张爱玲著", "北京", "北京十月文艺出版社", "2009", "I207.411"),
            hit("红楼梦鉴赏辞典", "孙逊主编", "上海", "上海辞书出版社", "2005", "I207.411-61")};
}

} // namespace

void registerAcquisitionSamples()
{
    addScreenshotWindow(QStringLiteral("TCatalogBrowserForm"), [](QWidget* parent) -> QWidget* {
        // Settings start from the configuration. The catalogue database comes from DataModule only
        // when an instance exists, so the factory also works without one.
        CatalogSettings s = CatalogSettings::read(ConfigManager::instance());
        if (DataModule::hasInstance())
            s.catalogueDatabase = DataModule::instance().catalogueParams();
        // Server A is set whatever the configuration names, so the picture always shows the same
        // server.
        s.catalogServer = CatalogDownloader::kServerA;
        auto* form = new CatalogBrowserForm(s, parent);
        // Label, field choice and query text are set by hand before showHits, so the form reads as
        // the search that produced the listed hits.
        form->LblValue->setText(QStringLiteral("输入书刊名称并回车进行检索："));
        form->CboField->setCurrentIndex(1);
        form->EditValue->setText(QStringLiteral("红楼梦"));
        Resources hits = sampleHits();
        form->showHits(hits);
        return form;
    });
    addScreenshotWindow(QStringLiteral("TCatalogTargetsDialog"), [](QWidget* parent) -> QWidget* {
        return new CatalogTargetsDialog(presetCatalogTargets(), parent);
    });
    addScreenshotWindow(QStringLiteral("KelvMarcForm"), [](QWidget* parent) {
        auto* form = new KelvMarcForm(parent);
        form->setResources(KelvMarcSampleResources());
        return form;
    });
}

} // namespace dedizo

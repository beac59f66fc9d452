/*
 * Registers the school year form's filler and a second, previewed window of the same form. The
 * filler adds a school's pupils once per database across classes whose names follow different
 * patterns. It then has the form propose a plan and edits one line. The preview window builds its
 * own form, runs the same filler and then calls preview.
 */
#include "app/screenshots/SampleWindows.h"
#include "app/screenshots/ScreenshotSamples.h"
#include "circulation/schoolyear/ui/SchoolYearForm.h"
#include "core/DataModule.h"

#include <QTableWidget>

namespace dedizo {

namespace {

// A school of every family of class names, once per screenshot database.
void addPupils()
{
    Connection& c = mainConnection();
    // An existing pupil of 初一(1)班 marks the pupils as already added, so reruns add nothing.
    if (c.scalar(QStringLiteral("SELECT COUNT(*) FROM Readers_tab WHERE DeptName = '初一(1)班'")).toInt() > 0)
        return;
    // With no reader categories MIN is NULL and the pupils get category 0.
    const int category = c.scalar(QStringLiteral("SELECT MIN(ReaderCateID) FROM ReaderCate_tab")).toInt();
    const struct
    {
        const char* cls;
        int pupils;
        const char* surname;
    } classes[] = {{"三年级2班", 38, "陈"},   {"六年级1班", 41, "林"}, {"初一(1)班", 45, "周"},
                   {"初一（2）班", 44, "吴"}, {"初二(1)班", 46, "郑"}, {"初三(1)班", 43, "孙"},
                   {"初三(2)班", 42, "马"},   {"2023级5班", 40, "朱"}, {"语文组", 6, "何"}};
    // The card counter runs across all classes. The 38 pupils of the first class get S00001 to
    // S00038, and the second class starts at S00039.
    int card = 1;
    for (const auto& k : classes)
        for (int i = 1; i <= k.pupils; ++i, ++card)
            c.execute(QStringLiteral("INSERT INTO Readers_tab (ReaderName, ReaderCode, CardID, ReaderCateID, "
                                     "CorpName, DeptName) VALUES (?, ?, ?, ?, ?, ?)"),
                      QVariantList{QString(QString::fromUtf8(k.surname) + QStringLiteral("同学%1").arg(i)),
                                   QStringLiteral("S%1").arg(card, 5, 10, QLatin1Char('0')),
                                   QStringLiteral("S%1").arg(card, 5, 10, QLatin1Char('0')), category,
                                   QStringLiteral("实验学校"), QString::fromUtf8(k.cls)});
}

// The plan as proposed, one line edited by the librarian (a class merged into another).
void fillPlan(QWidget* window)
{
    auto* form = qobject_cast<SchoolYearForm*>(window);
    if (!form)
        return;
    addPupils();
    // The plan is proposed only after the pupils exist, so every class has a line.
    form->propose();
    for (int row = 0; row < form->GridPlan->rowCount(); ++row)
        if (form->GridPlan->item(row, 0)->text() == QStringLiteral("初一（2）班")) {
            form->GridPlan->item(row, SchoolYearForm::kToColumn)->setText(QStringLiteral("初二(2)班"));
            form->GridPlan->setCurrentCell(row, SchoolYearForm::kToColumn);
        }
}

} // namespace

void registerSchoolYearSamples()
{
    addScreenshotSample(QStringLiteral("TSchoolYearForm"), fillPlan);
    // The same plan previewed: the pupils per line and the totals.
    addScreenshotWindow(QStringLiteral("TSchoolYearForm_preview"), [](QWidget* parent) -> QWidget* {
        auto* form = new SchoolYearForm(parent);
        fillPlan(form);
        form->preview();
        return form;
    });
}

} // namespace dedizo

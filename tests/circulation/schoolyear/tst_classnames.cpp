/*
 * Checks nextClass(), which reads a school class name and returns the step it takes at the end of
 * the year. The step is a kind (Up, Graduate, Stays or Unknown), the next name, and a grade
 * counted from the first year. The table covers each naming family with half- and full-width
 * digits and parentheses. In the results, Up keeps the rest of the name and the same digit width,
 * Graduate gives an empty name, and Stays and Unknown give the name back unchanged. A second
 * argument of true makes the sixth grade move on instead of graduating.
 */
#include "circulation/schoolyear/ClassNames.h"

#include <QtTest>

using namespace dedizo;

// Lets ClassStepKind be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(dedizo::ClassStepKind)

// The next class read from the names schools give their classes: every
// family, with and without parentheses, in half- and full-width forms.
class TestClassNames : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void nextClassOfRealNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<ClassStepKind>("kind");
        QTest::addColumn<QString>("next");
        const auto up = ClassStepKind::Up;
        const auto out = ClassStepKind::Graduate;
        const auto stays = ClassStepKind::Stays;
        const auto none = ClassStepKind::Unknown;
        // 一年级..六年级 and "N年级M班".
        QTest::newRow("一年级1班") << "一年级1班" << up << "二年级1班";
        QTest::newRow("三年级2班") << "三年级2班" << up << "四年级2班";
        QTest::newRow("五年级(3)班") << "五年级(3)班" << up << "六年级(3)班";
        QTest::newRow("二年级（3）班") << "二年级（3）班" << up << "三年级（3）班";
        QTest::newRow("3年级2班") << "3年级2班" << up << "4年级2班";
        // Full-width digits stay full-width in the next name.
        QTest::newRow("３年级２班") << "３年级２班" << up << "４年级２班";
        QTest::newRow("1年级 10班") << "1年级 10班" << up << "2年级 10班";
        // Without the nine-year flag, the sixth grade graduates and the next name is empty.
        QTest::newRow("六年级1班") << "六年级1班" << out << "";
        QTest::newRow("6年级（2）班") << "6年级（2）班" << out << "";
        // 初一..初三.
        QTest::newRow("初一(1)班") << "初一(1)班" << up << "初二(1)班";
        QTest::newRow("初一（1）班") << "初一（1）班" << up << "初二（1）班";
        QTest::newRow("初二（１２）班") << "初二（１２）班" << up << "初三（１２）班";
        QTest::newRow("初二3班") << "初二3班" << up << "初三3班";
        QTest::newRow("初1(4)班") << "初1(4)班" << up << "初2(4)班";
        QTest::newRow("初三(1)班") << "初三(1)班" << out << "";
        QTest::newRow("初三（１）班") << "初三（１）班" << out << "";
        // 高一..高三.
        QTest::newRow("高一(2)班") << "高一(2)班" << up << "高二(2)班";
        QTest::newRow("高二（10）班") << "高二（10）班" << up << "高三（10）班";
        QTest::newRow("高三5班") << "高三5班" << out << "";
        // 七年级..九年级.
        QTest::newRow("七年级1班") << "七年级1班" << up << "八年级1班";
        QTest::newRow("八年级（2）班") << "八年级（2）班" << up << "九年级（2）班";
        QTest::newRow("８年级3班") << "８年级3班" << up << "９年级3班";
        QTest::newRow("九年级(4)班") << "九年级(4)班" << out << "";
        // Cohorts keep their names.
        QTest::newRow("2023级5班") << "2023级5班" << stays << "2023级5班";
        QTest::newRow("２０２３级５班") << "２０２３级５班" << stays << "２０２３级５班";
        QTest::newRow("2022级(3)班") << "2022级(3)班" << stays << "2022级(3)班";
        QTest::newRow("2025届高三1班") << "2025届高三1班" << stays << "2025届高三1班";
        QTest::newRow("23级2班") << "23级2班" << stays << "23级2班";
        // No grade: stays as it is.
        QTest::newRow("语文组") << "语文组" << none << "语文组";
        QTest::newRow("(1)班") << "(1)班" << none << "(1)班";
        QTest::newRow("empty") << "" << none << "";
        // Twelve is not a grade in the 年级 family, so the name is not recognised and is returned
        // unchanged.
        QTest::newRow("12年级") << "12年级" << none << "12年级";
    }

    void nextClassOfRealNames()
    {
        QFETCH(QString, name);
        QFETCH(ClassStepKind, kind);
        QFETCH(QString, next);
        const ClassStep step = nextClass(name);
        QCOMPARE(step.kind, kind);
        QCOMPARE(step.next, next);
    }

    // In a nine-year school 六年级 goes on to 七年级, in any form.
    void nineYearSchoolMovesTheSixthGradeOn_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("next");
        QTest::newRow("六年级1班") << "六年级1班"
                                   << "七年级1班";
        QTest::newRow("6年级（2）班") << "6年级（2）班"
                                      << "7年级（2）班";
        QTest::newRow("６年级３班") << "６年级３班"
                                    << "７年级３班";
    }

    void nineYearSchoolMovesTheSixthGradeOn()
    {
        QFETCH(QString, name);
        QFETCH(QString, next);
        const ClassStep step = nextClass(name, true);
        QCOMPARE(step.kind, ClassStepKind::Up);
        QCOMPARE(step.next, next);
        // Even in a nine-year school, 九年级 is the last year.
        QCOMPARE(nextClass(QStringLiteral("九年级1班"), true).kind, ClassStepKind::Graduate);
    }

    // The grade counted from 一年级 orders the plan: 初一 after 六年级, 高一 after 初三.
    void gradesCountFromTheFirstYear()
    {
        // Grades run 1 to 12 across the families: 初一 and 七年级 are both 7, and 高一 is 10.
        QCOMPARE(nextClass(QStringLiteral("一年级1班")).grade, 1);
        QCOMPARE(nextClass(QStringLiteral("六年级1班")).grade, 6);
        QCOMPARE(nextClass(QStringLiteral("初一(1)班")).grade, 7);
        QCOMPARE(nextClass(QStringLiteral("七年级1班")).grade, 7);
        QCOMPARE(nextClass(QStringLiteral("初三(1)班")).grade, 9);
        QCOMPARE(nextClass(QStringLiteral("高一(1)班")).grade, 10);
        QCOMPARE(nextClass(QStringLiteral("高三(1)班")).grade, 12);
    }
};

QTEST_GUILESS_MAIN(TestClassNames)
#include "tst_classnames.moc"

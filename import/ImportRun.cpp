#include "import/ImportRun.h"

#include "core/DataModule.h"
#include "core/DatabaseError.h"
#include "core/Prompts.h"

namespace dedizo {

ImportRun::ImportRun(ImportTarget& target, int batchSize)
    : m_target(target), m_batchSize(std::max(1, batchSize))
{
}

ImportRun::~ImportRun()
{
    if (!m_open)
        return;
    try {
        finish();
    } catch (const std::exception&) {
        // The connection is gone; nothing more can be written.
    }
}

void ImportRun::begin()
{
    m_conn = &mainConnection();
    m_target.runStarted();
    m_conn->beginTransaction();
    m_open = true;
    m_inBatch = 0;
}

ImportRecordState ImportRun::importRow(const ImportPairs& pairs)
{
    if (!m_open)
        begin();
    const QString savepoint = m_conn->beginSavepoint();
    ImportRecordState state = ImportRecordState::Error;
    QString failure;
    try {
        state = m_target.ImportRecord(pairs);
    } catch (const DatabaseError& e) {
        failure = e.message();
    } catch (const AbortSilently&) {
        failure = QStringLiteral("操作已取消。");
    }
    if (!failure.isEmpty()) {
        state = ImportRecordState::Error;
        m_target.addImportMsg(QStringLiteral("保存记录时出错：") + failure);
    }
    // Only a written row stays; whatever a refused row wrote is undone.
    if (state == ImportRecordState::Success)
        m_conn->releaseSavepoint(savepoint);
    else
        m_conn->rollbackToSavepoint(savepoint);
    if (!failure.isEmpty()) {
        // A statement failed in the middle of the row: the datasets may still
        // hold its unsaved record; they start again on empty results.
        try {
            m_target.batchCommitted();
        } catch (const DatabaseError&) {
        }
    }
    ++m_counts[int(state)];
    ++m_done;
    if (++m_inBatch >= m_batchSize)
        commitBatch();
    return state;
}

ImportRecordState ImportRun::refuseRow(const QStringList& messages)
{
    m_target.setImportMsgs(messages);
    ++m_counts[int(ImportRecordState::Error)];
    ++m_done;
    return ImportRecordState::Error;
}

void ImportRun::commitBatch()
{
    m_conn->commit();
    m_inBatch = 0;
    m_target.batchCommitted();
    m_conn->beginTransaction();
    if (m_onCommit)
        m_onCommit(m_done);
}

void ImportRun::finish()
{
    if (!m_open)
        return;
    m_open = false;
    m_conn->commit();
    m_inBatch = 0;
    if (m_onCommit)
        m_onCommit(m_done);
    m_target.runFinished();
}

int ImportRun::count(ImportRecordState state) const
{
    return m_counts[int(state)];
}

} // namespace dedizo

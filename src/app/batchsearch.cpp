/*
 * Builds the window-less front end of a batch run and drives that run. BatchSearch owns the result
 * models and gives ResultLists raw pointers to them. setScope copies the checked settings into
 * plain fields, which the SrchView queries then read back. RunBatchMode loads the store, runs
 * cBatch::InitBatchSrch on the front end, and then writes the store back.
 */
#include "app/batchsearch.h"

#include "app/batch.h"
#include "app/settingsstore.h"
#include "foundation/lib.h"
#include "search/eventlog.h"
#include "search/protectedfolders.h"

namespace {

std::array<std::unique_ptr<ResultModel>, kResultListCount> makeModels()
{
    std::array<std::unique_ptr<ResultModel>, kResultListCount> m;
    for (auto& p : m)
        p = std::make_unique<ResultModel>();
    return m;
}

std::array<ResultModel*, kResultListCount> pointers(
    const std::array<std::unique_ptr<ResultModel>, kResultListCount>& models)
{
    std::array<ResultModel*, kResultListCount> p{};
    for (std::size_t i = 0; i < models.size(); ++i)
        p[i] = models[i].get();
    return p;
}

} // namespace

// m_models is declared before m_lists, so it is built first and the pointers handed to m_lists
// already point at live models; reordering those members would break this.
BatchSearch::BatchSearch() : m_models(makeModels()), m_lists(pointers(m_models), *this) {}

BatchSearch::~BatchSearch() = default;

void BatchSearch::setScope(const BatchSettings& s)
{
    // Types past the end of the settings' list are turned off; for example, two given types leave
    // every later one false.
    for (std::size_t k = 0; k < m_types.size(); ++k)
        m_types[k] = k < s.types.size() && s.types[k];
    m_hidden = s.hidden;
    m_protect = s.protectSystemFolders;
    m_showVersion = s.showVersion;
    m_rows = s.rows;
}

bool BatchSearch::SrchTypeSelected(int srchType) const
{
    // A type out of range counts as not selected rather than being an error.
    return srchType >= 0 && srchType < int(m_types.size()) && m_types[std::size_t(srchType)];
}

const ProtectedFolders& BatchSearch::SystemFolders()
{
    if (!m_protectedFolders)
        m_protectedFolders = std::make_unique<ProtectedFolders>();
    return *m_protectedFolders;
}

int BatchSearch::ResultRowCount(int list) const
{
    // A list out of range has 0 rows.
    return list >= 0 && list < kResultListCount ? m_models[std::size_t(list)]->count() : 0;
}

UserOptions BatchSearch::Options() const
{
    UserOptions o = m_options;
    // Only the copy is forced, so m_options keeps the user's comparison choice for the write-back.
    o.duplicatesByContent = true;
    o.comparison = ContentComparison::Exact;
    return o;
}

int BatchSearch::ResultGroupCount(int list) const
{
    return list >= 0 && list < kResultListCount ? m_lists.StatsArr()[std::size_t(list)] : 0;
}

int RunBatchMode(cBatch& batch, SettingsStore& store, BatchSearch& front,
                 const std::function<void()>& beforeRun)
{
    // When batch mode is off, the store is left untouched.
    if (!batch.IsBatchMode())
        return batch.ExitCode();
    ReportStoreProblem(store);
    LoadOptions(store);
    front.setUserOptions(store.options());
    // The histories are read before the run, so whatever the run stores is replaced by these
    // values afterwards.
    const QStringList paths = StoredHistory(store, SettingsStore::secPathHistory);
    const QStringList types = StoredHistory(store, SettingsStore::secExtHistory);
    if (!eventLog().IsOpen())
        eventLog().Open();
    if (beforeRun)
        beforeRun();
    batch.InitBatchSrch(front);
    SaveStoredHistory(store, SettingsStore::secPathHistory, paths);
    SaveStoredHistory(store, SettingsStore::secExtHistory, types);
    SaveOptions(store, store.options().preview);
    store.sync();
    return batch.ExitCode();
}

/*
 * Holds the tables, deletion list, changed-table marks, errors and files in memory behind one
 * mutex, and mirrors all but the files into store.json. PutRows writes through PutLocked, which
 * keeps the equality indexes in step with the rows and raises version_, so kept listings go stale.
 * Reads run the other way: Query calls QueryPage, which has ListingLocked pick the rows (through
 * an index when equal values are asked for) and copies out one page. Functions ending in Locked
 * expect the caller to hold m_. The mutex is not recursive, so a public method must not call
 * another one while it holds the lock.
 */
#include "sandbox_store.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "sample_shop.h"

namespace fs = std::filesystem;

namespace kv::sandbox {

namespace {

// The lambda takes an unsigned char because std::tolower is undefined for negative values, which a
// plain char gives for bytes above 127.
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// The text form that keys, indexes and equality filters all compare. The number 12 and the string
// "12" both read as "12", so a column may hold either; null and "" both read as empty.
std::string ValueText(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return {};
  return v.dump();
}

// The company a row belongs to, or 0 when it has no company column or the value cannot be read.
// Ids held as text are accepted, so "3" and 3 are the same company.
int64_t CompanyOf(const Json& row) {
  std::string col = CompanyColumnOf(row);
  if (col.empty() || !row.contains(col)) return 0;
  const Json& v = row[col];
  if (v.is_number_integer()) return v.get<int64_t>();
  if (v.is_string()) {
    try {
      return std::stoll(v.get<std::string>());
    } catch (...) {
    }
  }
  return 0;
}

}  // namespace

namespace {
// Atomic because NowSeconds also runs outside the store's lock, while another thread may move the
// clock.
std::atomic<int64_t> g_desvioRelogio{0};
}  // namespace

// Replaces the offset and does not add to it: after calls with 60 and then 10, the clock runs 10
// seconds ahead.
void SetClockOffset(int64_t seconds) { g_desvioRelogio = seconds; }

int64_t NowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
             .count() +
         g_desvioRelogio.load();
}

// Takes the day first, with dashes or slashes. The time is optional, since three fields read are
// enough: "05/03/2024" stops the first pattern after the day, and the second one reads 5 March at
// midnight. Text that fits neither pattern gives nullopt, which is not the same as the zero date's
// INT64_MIN.
std::optional<int64_t> ParseQueryDate(const std::string& text) {
  int d, mo, y, h = 0, mi = 0, s = 0;
  if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &d, &mo, &y, &h, &mi, &s) < 3 &&
      std::sscanf(text.c_str(), "%d/%d/%d %d:%d:%d", &d, &mo, &y, &h, &mi, &s) < 3)
    return std::nullopt;
  if (y <= 1899) return INT64_MIN;  // the client's zero date: everything
  std::tm tm{};
  tm.tm_mday = d;
  tm.tm_mon = mo - 1;
  tm.tm_year = y - 1900;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  // -1 lets mktime work out whether daylight saving applies on that date; a fixed 0 would shift
  // summer times by an hour where it does.
  tm.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&tm));
}

std::string FormatAnswerDate(int64_t seconds) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%d/%m/%Y %H:%M:%S", &tm);
  return buf;
}

// The member order of ordered_json matters here, as the first match wins. The first pass wants the
// only underscore to be the one of "_idpk": "ven_idpk" passes, "ven_empresa_idpk" does not, so a
// company link placed before the key is not taken for it.
std::string KeyColumnOf(const Json& row) {
  if (row.is_object()) {
    for (auto it = row.begin(); it != row.end(); ++it) {
      const std::string& k = it.key();
      if (k.size() > 5 && k.compare(k.size() - 5, 5, "_idpk") == 0 && k.find('_') == k.size() - 5) return k;
    }
    // Rows without a one-word key fall back to their first "_idpk" member of any kind, such as
    // "ems_empresa_idpk".
    for (auto it = row.begin(); it != row.end(); ++it) {
      const std::string& k = it.key();
      if (k.size() > 5 && k.compare(k.size() - 5, 5, "_idpk") == 0) return k;
    }
  }
  return "idpk";
}

// Derives the name from the key: "ven_idpk" gives the prefix "ven" and so "ven_empresa_idpk", if
// the row has it. An empty answer means the row belongs to no company, and ListingLocked then
// shows it to every company.
std::string CompanyColumnOf(const Json& row) {
  std::string key = KeyColumnOf(row);
  std::string prefix = key == "idpk" ? "" : key.substr(0, key.size() - 5);
  if (!prefix.empty() && row.contains(prefix + "_empresa_idpk")) return prefix + "_empresa_idpk";
  // A company row belongs to itself; a row keyed by its company belongs to that company.
  if (key == "emp_idpk" || (key.size() > 13 && key.compare(key.size() - 13, 13, "_empresa_idpk") == 0)) return key;
  return {};
}

// Composite keys join their columns with "|" in the order listed, so an ibpt row reads as ibp_ncm,
// "|", ibp_uf. The row must be a JSON object, because value() throws on anything else; PutRows
// filters for this beforehand.
std::string RowKeyOf(const std::string& table, const Json& row) {
  static const std::map<std::string, std::vector<std::string>> keys = {
      {"produto_origem", {"pro_codigo"}},
      {"produto_ncm", {"prn_ncm"}},
      {"produto_cest", {"prc_codigo"}},
      {"ibpt", {"ibp_ncm", "ibp_uf"}},
      {"empresa_slug", {"ems_empresa_idpk"}},
      {"cliente_usuario", {"clu_cliente_idpk", "clu_usuario_idpk"}},
  };
  auto it = keys.find(table);
  if (it == keys.end()) return ValueText(row.value(KeyColumnOf(row), Json()));
  std::string key;
  for (const auto& col : it->second) {
    if (!key.empty()) key += "|";
    key += ValueText(row.value(col, Json()));
  }
  return key;
}

// Only remembers the folder. The store stays empty until Load or ResetToSample fills it, and an
// empty folder name keeps everything in memory.
Store::Store(std::string dataDir) : dataDir_(std::move(dataDir)) {}

void Store::ResetToSample(bool minima) {
  std::lock_guard lock(m_);
  tables_.clear();
  order_.clear();
  deletions_.clear();
  changes_.clear();
  errors_.clear();
  files_.clear();
  // Id counters and idColumns_ must be emptied together. If idColumns_ kept its entries, NextId
  // would skip its walk over the table and could give ids the sample rows already hold.
  nextIds_.clear();
  idColumns_.clear();
  indexes_.clear();
  nextDevice_ = 1;
  SeedSampleLocked(minima);
  // Seeding writes tables_ directly and not through PutLocked, so the version is raised here.
  // Without it, kept listings would still point at rows that were just freed.
  ChangedLocked();
  SaveLocked();
}

// Takes effect at the next seeding; rows already held stay as they are.
void Store::SetCatalogue(int products) {
  std::lock_guard lock(m_);
  catalogue_ = products;
}

// `minima` wins over the catalogue size. A size of 0 still goes through GenerateCatalogue; only a
// negative one leaves the sample's own products.
void Store::SeedSampleLocked(bool minima) {
  // The sample shop was registered before the server came up, as a real shop's catalogue is: its
  // rows carry a change time a day back, so a client's follow-up download (which looks a few
  // minutes back from its own first one) does not fetch the whole catalogue again.
  constexpr int64_t kDia = 24 * 60 * 60;
  int64_t stamp = NowSeconds() - kDia;
  Json shop = SampleShop();
  if (minima) shop = MinimalSampleShop(shop);
  else if (catalogue_ >= 0) GenerateCatalogue(shop, catalogue_);
  for (auto it = shop.begin(); it != shop.end(); ++it) {
    auto& table = tables_[it.key()];
    auto& order = order_[it.key()];
    // One mark per company that owns rows of the table.
    std::set<int64_t> companies;
    for (Json& row : it.value()) {
      companies.insert(CompanyOf(row));
      std::string key = RowKeyOf(it.key(), row);
      // When the sample names a key twice, the later row replaces the earlier one but keeps its
      // place in the listing.
      auto [pos, added] = table.try_emplace(key);
      if (added) {
        order.push_back(key);
        pos->second.seq = ++seq_;
      }
      // The row is moved out of the local sample copy, so its key and company have to be read
      // before this line.
      pos->second.row = std::move(row);
      pos->second.changed = stamp;
    }
    for (int64_t e : companies) MarkChangedLocked(it.key(), e, stamp);
  }
}

// Expects a store that holds nothing yet, since rows are appended to order_ without clearing it. A
// missing, unreadable or differently versioned store.json leads to the sample shop instead.
void Store::Load() {
  if (!dataDir_.empty()) {
    fs::path file = fs::path(dataDir_) / "store.json";
    std::ifstream in(file);
    if (in) {
      // The last argument turns parse exceptions off: broken JSON gives a discarded value, which
      // is not an object and so fails the next test.
      Json doc = Json::parse(in, nullptr, false);
      // A store made from an older sample shop starts again from the current one.
      if (doc.is_object() && doc.value("versao_amostra", 0) == kSampleShopVersion) {
        std::lock_guard lock(m_);
        ChangedLocked();
        // Indexes and id columns are rebuilt on demand from the loaded rows. The id counters are
        // not in the file, so NextId finds its starting point by walking the table.
        idColumns_.clear();
        indexes_.clear();
        Json tables = doc.value("tables", Json::object());
        for (auto& [table, rows] : tables.items()) {
          for (const Json& r : rows) {
            Json row = r;
            int64_t changed = row.value("_alteracao", int64_t{0});
            row.erase("_alteracao");
            // Keys are not saved but worked out again from each row. New sequence numbers are
            // given in file order, so the listing order survives a restart.
            std::string key = RowKeyOf(table, row);
            order_[table].push_back(key);
            tables_[table][key] = StoredRow{row, changed, ++seq_};
          }
        }
        for (const Json& d : doc.value("exclusoes", Json::array())) {
          Json row = d;
          int64_t changed = row.value("_alteracao", int64_t{0});
          row.erase("_alteracao");
          deletions_.push_back(StoredRow{row, changed});
        }
        for (const Json& c : doc.value("alteracoes", Json::array()))
          changes_.push_back(Change{c.value("tabela", ""), c.value("empresa", int64_t{0}), c.value("alteracao", int64_t{0})});
        for (const Json& e : doc.value("erros", Json::array())) errors_.push_back(e);
        nextDevice_ = doc.value("proximo_dispositivo", int64_t{1});
        return;
      }
    }
  }
  // Called after the lock's scope has ended, because ResetToSample takes the same mutex itself.
  ResetToSample();
}

// Each call rewrites the whole store, so handing PutRows many rows at once costs one write where
// single calls would cost one each.
void Store::SaveLocked() const {
  if (dataDir_.empty()) return;
  Json doc = Json::object();
  Json tables = Json::object();
  for (const auto& [table, keys] : order_) {
    Json rows = Json::array();
    for (const auto& k : keys) {
      // at() throws for an unknown table, so a table with keys in order_ must also exist in
      // tables_; the writers create and clear both together.
      auto& t = tables_.at(table);
      auto it = t.find(k);
      // DeleteRow takes the row out but leaves its key in order_, so a key without a row is passed
      // over.
      if (it == t.end()) continue;
      Json r = it->second.row;
      // The stamp travels inside a copy of the row under "_alteracao", and Load takes it out
      // again. No column may use that name for itself.
      r["_alteracao"] = it->second.changed;
      rows.push_back(std::move(r));
    }
    tables[table] = std::move(rows);
  }
  doc["tables"] = std::move(tables);
  Json dels = Json::array();
  for (const auto& d : deletions_) {
    Json r = d.row;
    r["_alteracao"] = d.changed;
    dels.push_back(std::move(r));
  }
  doc["exclusoes"] = std::move(dels);
  Json changes = Json::array();
  for (const auto& c : changes_) changes.push_back({{"tabela", c.table}, {"empresa", c.empresa}, {"alteracao", c.stamp}});
  doc["alteracoes"] = std::move(changes);
  doc["erros"] = errors_;
  doc["proximo_dispositivo"] = nextDevice_;
  doc["versao_amostra"] = kSampleShopVersion;
  // File errors go into `ec` and are dropped: the store carries on from memory, and a failed
  // rename leaves the earlier file in place.
  std::error_code ec;
  fs::create_directories(dataDir_, ec);
  fs::path tmp = fs::path(dataDir_) / "store.json.tmp";
  {
    // The inner scope closes the stream, and so flushes it, before the rename puts the file in
    // place.
    std::ofstream out(tmp, std::ios::trunc);
    out << doc.dump(1);
  }
  fs::rename(tmp, fs::path(dataDir_) / "store.json", ec);
}

// Keeps one mark per table and company. The old one is removed and the new one added at the end,
// so ChangedTables lists the most recently changed tables last.
void Store::MarkChangedLocked(const std::string& table, int64_t empresa, int64_t stamp) {
  auto it = std::find_if(changes_.begin(), changes_.end(),
                         [&](const Change& c) { return c.table == table && c.empresa == empresa; });
  if (it != changes_.end()) changes_.erase(it);
  changes_.push_back(Change{table, empresa, stamp});
}

void Store::PutRows(const std::string& table, const std::vector<Json>& rows, std::optional<int64_t> stamp) {
  std::lock_guard lock(m_);
  // Taken once, so all rows of a call and their marks share one stamp.
  int64_t when = stamp.value_or(NowSeconds());
  std::set<int64_t> companies;
  const auto ids = idColumns_.find(table);
  for (const Json& row : rows) {
    if (!row.is_object()) continue;
    PutLocked(table, RowKeyOf(table, row), row, when);
    companies.insert(CompanyOf(row));
    if (ids != idColumns_.end())
      for (const std::string& column : ids->second) {
        auto v = row.find(column);
        if (v != row.end() && v->is_number_integer()) {
          // Keeps the counters of columns NextId has already walked above rows whose ids came from
          // elsewhere: with a last id of 1000, storing a row with 1005 makes the next id 1006.
          int64_t& last = nextIds_[table + "." + column];
          last = std::max(last, v->get<int64_t>());
        }
      }
  }
  for (int64_t e : companies) MarkChangedLocked(table, e, when);
  SaveLocked();
}

// A key already held keeps its seq and so its place in listings; only the row and its stamp
// change.
void Store::PutLocked(const std::string& table, const std::string& key, Json row, int64_t changed) {
  ChangedLocked();
  auto& t = tables_[table];
  auto [pos, added] = t.try_emplace(key);
  auto indexes = indexes_.find(table);
  if (added) {
    order_[table].push_back(key);
    pos->second.seq = ++seq_;
  } else if (indexes != indexes_.end()) {
    // The old row's values leave the indexes before the row is overwritten, as they can no longer
    // be read afterwards. Otherwise a lookup by the old value would still name this key.
    for (auto& [column, values] : indexes->second)
      if (pos->second.row.contains(column)) values[ValueText(pos->second.row[column])].erase(key);
  }
  pos->second.row = std::move(row);
  pos->second.changed = changed;
  if (indexes != indexes_.end())
    for (auto& [column, values] : indexes->second)
      if (pos->second.row.contains(column)) values[ValueText(pos->second.row[column])].insert(key);
}

// Leaves order_ alone, so a caller that wants the key out of the listing order does that itself,
// as EraseRow does. A missing table or key is no error.
void Store::EraseLocked(const std::string& table, const std::string& key) {
  auto t = tables_.find(table);
  if (t == tables_.end()) return;
  auto it = t->second.find(key);
  if (it == t->second.end()) return;
  // Kept listings hold pointers to rows, and this one is about to be freed; the new version stops
  // them from being used.
  ChangedLocked();
  if (auto indexes = indexes_.find(table); indexes != indexes_.end())
    for (auto& [column, values] : indexes->second)
      if (it->second.row.contains(column)) values[ValueText(it->second.row[column])].erase(key);
  t->second.erase(it);
}

// Builds the column's index on the first question and relies on PutLocked and EraseLocked to keep
// it right afterwards. Rows without the column are not in it, while null values are found under
// "". The result may be null or an empty set, its keys are in text order ("10" before "9"), and it
// points into the index, so use it only while the lock is held.
const std::set<std::string>* Store::IndexLookupLocked(const std::string& table, const std::string& column,
                                                      const std::string& value) const {
  auto& porTabela = indexes_[table];
  auto index = porTabela.find(column);
  if (index == porTabela.end()) {
    index = porTabela.emplace(column, std::map<std::string, std::set<std::string>>()).first;
    if (auto t = tables_.find(table); t != tables_.end())
      for (const auto& [key, r] : t->second)
        if (r.row.contains(column)) index->second[ValueText(r.row[column])].insert(key);
  }
  auto hit = index->second.find(value);
  return hit == index->second.end() ? nullptr : &hit->second;
}

// The id counters stay, so ids given after clearing go on above the old ones. No changed mark is
// made either.
void Store::ClearTable(const std::string& table) {
  std::lock_guard lock(m_);
  ChangedLocked();
  tables_.erase(table);
  order_.erase(table);
  indexes_.erase(table);
  SaveLocked();
}

// The deletion is recorded even when no such row is held, under the exact key text given.
void Store::DeleteRow(const std::string& table, const std::string& key, int64_t empresa) {
  std::lock_guard lock(m_);
  EraseLocked(table, key);
  int64_t now = NowSeconds();
  deletions_.push_back(StoredRow{Json{{"exc_tabela", table}, {"exc_chave", key}, {"exc_empresa_idpk", empresa}}, now});
  MarkChangedLocked("exclusao", empresa, now);
  SaveLocked();
}

void Store::AddDeletions(const std::vector<std::pair<Json, std::optional<int64_t>>>& deletions) {
  std::lock_guard lock(m_);
  for (const auto& [deletion, stamp] : deletions) {
    int64_t when = stamp.value_or(NowSeconds());
    deletions_.push_back(StoredRow{deletion, when});
    // The type is tested first because value() with an integer default throws when the member is a
    // string. A company that is not an integer is marked as 0, which ChangedTables reports to
    // every company.
    int64_t empresa = deletion.value("exc_empresa_idpk", Json(0)).is_number_integer()
                          ? deletion.value("exc_empresa_idpk", int64_t{0})
                          : 0;
    MarkChangedLocked("exclusao", empresa, when);
  }
  SaveLocked();
}

void Store::AddChanges(const std::vector<std::string>& tables, int64_t empresa, std::optional<int64_t> stamp) {
  std::lock_guard lock(m_);
  // Adds marks without replacing earlier ones for the same table; ChangedTables drops the repeats
  // when it lists them.
  for (const auto& table : tables) changes_.push_back(Change{table, empresa, stamp.value_or(NowSeconds())});
  SaveLocked();
}

std::vector<Json> Store::Query(const std::string& table, int64_t empresa, std::optional<int64_t> since,
                               const std::map<std::string, std::string>& equals) const {
  size_t total = 0;
  return QueryPage(table, empresa, since, equals, 0, -1, total);
}

std::vector<Json> Store::Rows(const std::string& table) const { return Query(table, 0, std::nullopt); }

// The reference and the row pointers in it are good only while m_ is held. The version is part of
// the match, so a listing made before the last row change is not reused.
const Store::Listing& Store::ListingLocked(const std::string& table, int64_t empresa, std::optional<int64_t> since,
                                          const std::map<std::string, std::string>& equals) const {
  for (const Listing& l : listings_)
    if (l.version == version_ && l.table == table && l.empresa == empresa && l.since == since && l.equals == equals)
      return l;
  // A handful of downloads run side by side at most; stale listings go first.
  std::erase_if(listings_, [&](const Listing& l) { return l.version != version_; });
  // Entries are added at the end, so the first one is the oldest.
  if (listings_.size() >= 8) listings_.erase(listings_.begin());
  Listing& out = listings_.emplace_back(Listing{table, empresa, since, equals, version_, {}});
  auto t = tables_.find(table);
  auto o = order_.find(table);
  if (t == tables_.end() || o == order_.end()) return out;
  // With an equal value asked for, only the rows its index names are looked at, in listing order.
  std::vector<const StoredRow*> candidatas;
  if (!equals.empty()) {
    // Only the first column in name order goes through an index: for nof_serie and nof_numero that
    // is nof_numero. The loop below checks the full set of values.
    const auto* chaves = IndexLookupLocked(table, equals.begin()->first, equals.begin()->second);
    if (!chaves) return out;
    for (const std::string& key : *chaves)
      if (auto it = t->second.find(key); it != t->second.end()) candidatas.push_back(&it->second);
    std::sort(candidatas.begin(), candidatas.end(), [](const StoredRow* a, const StoredRow* b) { return a->seq < b->seq; });
  } else {
    candidatas.reserve(o->second.size());
    for (const auto& key : o->second)
      if (auto it = t->second.find(key); it != t->second.end()) candidatas.push_back(&it->second);
  }
  for (const StoredRow* linha : candidatas) {
    const StoredRow& r = *linha;
    // A row changed in the very second asked for is included, so a client that repeats its last
    // mark misses nothing from that second.
    if (since && r.changed < *since) continue;
    if (empresa != 0) {
      std::string col = CompanyColumnOf(r.row);
      if (!col.empty() && CompanyOf(r.row) != empresa) continue;
    }
    bool match = true;
    for (const auto& [col, value] : equals) {
      if (!r.row.contains(col) || ValueText(r.row[col]) != value) {
        match = false;
        break;
      }
    }
    if (match) out.rows.push_back(linha);
  }
  return out;
}

// Copies are made under the lock, so the caller may keep them. Positions outside the listing are
// clamped: with 12 matches, first 10 and count 5 give rows 10 and 11. A page past the end is
// empty, but `total` still tells the full number.
std::vector<Json> Store::QueryPage(const std::string& table, int64_t empresa, std::optional<int64_t> since,
                                   const std::map<std::string, std::string>& equals, int64_t first, int64_t count,
                                   size_t& total) const {
  std::lock_guard lock(m_);
  const Listing& l = ListingLocked(table, empresa, since, equals);
  total = l.rows.size();
  std::vector<Json> out;
  const int64_t n = static_cast<int64_t>(l.rows.size());
  const int64_t inicio = std::clamp<int64_t>(first, 0, n);
  const int64_t fim = count < 0 ? n : std::clamp<int64_t>(first + count, inicio, n);
  out.reserve(static_cast<size_t>(fim - inicio));
  for (int64_t i = inicio; i < fim; ++i) out.push_back(l.rows[static_cast<size_t>(i)]->row);
  return out;
}

std::map<std::string, std::vector<Json>> Store::GroupBy(const std::string& table, const std::string& column,
                                                        const std::vector<std::string>& values) const {
  std::lock_guard lock(m_);
  std::map<std::string, std::vector<Json>> out;
  // The set drops repeated values, so no group gets its rows twice.
  std::set<std::string> wanted(values.begin(), values.end());
  auto t = tables_.find(table);
  auto o = order_.find(table);
  if (t == tables_.end() || o == order_.end() || wanted.empty()) return out;
  // Each value through the column's index (a walk over the whole table for every page of a large
  // download would make it quadratic), its rows in listing order.
  for (const std::string& v : wanted) {
    const auto* chaves = IndexLookupLocked(table, column, v);
    if (!chaves) continue;
    std::vector<const StoredRow*> linhas;
    for (const std::string& key : *chaves)
      if (auto it = t->second.find(key); it != t->second.end()) linhas.push_back(&it->second);
    std::sort(linhas.begin(), linhas.end(), [](const StoredRow* a, const StoredRow* b) { return a->seq < b->seq; });
    auto& grupo = out[v];
    for (const StoredRow* r : linhas) grupo.push_back(r->row);
  }
  return out;
}

// With floor 1000 and no rows, the first id is 1000; with rows up to 1203 it is 1204, then 1205.
// The counter rises at once, so several ids can be taken before any of their rows is stored.
int64_t Store::NextId(const std::string& table, const std::string& column, int64_t floor) {
  std::lock_guard lock(m_);
  int64_t& last = nextIds_[table + "." + column];
  int64_t top = std::max(last, floor - 1);
  // The table is gone through once per column; from then on the writes keep `last` above its rows.
  if (idColumns_[table].insert(column).second) {
    auto t = tables_.find(table);
    if (t != tables_.end())
      for (const auto& [k, r] : t->second) {
        auto v = r.row.find(column);
        if (v != r.row.end() && v->is_number_integer()) top = std::max(top, v->get<int64_t>());
      }
  }
  last = top + 1;
  return last;
}

// Makes neither a deletion entry nor a changed mark, so clients are not told about it.
void Store::EraseRow(const std::string& table, const std::string& key) {
  std::lock_guard lock(m_);
  auto t = tables_.find(table);
  if (t == tables_.end() || !t->second.count(key)) return;
  EraseLocked(table, key);
  // The key leaves the listing order too: a row stored again under it is listed once.
  auto& order = order_[table];
  order.erase(std::remove(order.begin(), order.end(), key), order.end());
  SaveLocked();
}

std::vector<Json> Store::Deletions(int64_t empresa, std::optional<int64_t> since, const std::string& table) const {
  std::lock_guard lock(m_);
  std::vector<Json> out;
  for (const auto& d : deletions_) {
    if (since && d.changed < *since) continue;
    const Json& e = d.row.value("exc_empresa_idpk", Json());
    // Entries with company 0, or with a company that is not an integer, are reported to every
    // company.
    if (empresa != 0 && e.is_number_integer() && e.get<int64_t>() != empresa && e.get<int64_t>() != 0) continue;
    if (!table.empty() && Lower(d.row.value("exc_tabela", "")) != Lower(table)) continue;
    out.push_back(d.row);
  }
  return out;
}

std::vector<std::string> Store::ChangedTables(int64_t empresa, std::optional<int64_t> since) const {
  std::lock_guard lock(m_);
  std::vector<std::string> out;
  std::set<std::string> seen;
  for (const auto& c : changes_) {
    if (since && c.stamp < *since) continue;
    if (empresa != 0 && c.empresa != 0 && c.empresa != empresa) continue;
    if (seen.insert(c.table).second) out.push_back(c.table);
  }
  return out;
}

void Store::AddError(const Json& document) {
  std::lock_guard lock(m_);
  errors_.push_back(document);
  SaveLocked();
}

std::vector<Json> Store::Errors() const {
  std::lock_guard lock(m_);
  return errors_;
}

// Files are written on their own and are not part of store.json, so no save follows.
void Store::PutFile(const std::string& bucket, const std::string& name, const std::string& bytes) {
  std::lock_guard lock(m_);
  files_[bucket + "/" + name] = bytes;
  if (!dataDir_.empty()) {
    std::error_code ec;
    fs::path dir = fs::path(dataDir_) / "files" / bucket;
    fs::create_directories(dir, ec);
    std::ofstream(dir / name, std::ios::binary | std::ios::trunc) << bytes;
  }
}

// Looks in memory first, then in the data folder, which is where files from before a restart are
// found, since Load does not read them in. Last comes the sample's made-up picture.
std::optional<std::string> Store::GetFile(const std::string& bucket, const std::string& name) const {
  std::lock_guard lock(m_);
  auto it = files_.find(bucket + "/" + name);
  if (it != files_.end()) return it->second;
  if (!dataDir_.empty()) {
    std::ifstream in(fs::path(dataDir_) / "files" / bucket / name, std::ios::binary);
    if (in) return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return SamplePicture(bucket, name);
}

// A known token returns the id given before and leaves the stored row unchanged. A device without
// a token gets a new id each time.
int64_t Store::RegisterDevice(const Json& dispositivo, int64_t usuario) {
  std::lock_guard lock(m_);
  std::string token = dispositivo.is_object() ? ValueText(dispositivo.value("dis_token", Json(""))) : "";
  auto& devices = tables_["dispositivo"];
  for (auto& [key, r] : devices)
    if (!token.empty() && ValueText(r.row.value("dis_token", Json(""))) == token) return std::stoll(key);
  int64_t id = nextDevice_++;
  Json row = {{"dis_idpk", id}, {"dis_usuario_idpk", usuario}};
  if (dispositivo.is_object())
    for (auto it = dispositivo.begin(); it != dispositivo.end(); ++it)
      if (it.key() != "dis_idpk") row[it.key()] = it.value();
  ChangedLocked();
  devices[std::to_string(id)] = StoredRow{row, NowSeconds(), ++seq_};
  // The row went into the table without PutLocked, so the table's indexes and id columns are
  // dropped and built again when next needed.
  idColumns_.erase("dispositivo");
  indexes_.erase("dispositivo");
  order_["dispositivo"].push_back(std::to_string(id));
  SaveLocked();
  return id;
}

// Addresses are compared in lower case, so capital letters in the typed address do not matter.
std::optional<Json> Store::FindUserByEmail(const std::string& email) const {
  std::lock_guard lock(m_);
  auto t = tables_.find("usuario");
  if (t == tables_.end()) return std::nullopt;
  for (const auto& [k, r] : t->second)
    if (Lower(ValueText(r.row.value("usu_email", Json("")))) == Lower(email)) return r.row;
  return std::nullopt;
}

// Takes no lock of its own because Query does.
std::vector<Json> Store::LinksOfUser(int64_t usuario) const {
  return Query("usuario_empresa", 0, std::nullopt, {{"use_usuario_idpk", std::to_string(usuario)}});
}

// Returns a copy, so callers can go on using the row after the lock is released and must store it
// again for a change to count.
std::optional<Json> Store::FindRow(const std::string& table, const std::string& key) const {
  std::lock_guard lock(m_);
  auto t = tables_.find(table);
  if (t == tables_.end()) return std::nullopt;
  auto it = t->second.find(key);
  if (it == t->second.end()) return std::nullopt;
  return it->second.row;
}

}  // namespace kv::sandbox

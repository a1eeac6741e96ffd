// The sandbox server's data: tables of rows as the server would hold them, each row stamped with the
// server time of its last change, the deletions the server reports, the changed-table marks, the
// uploaded error documents and files, and the registered devices.
//
// Invariants:
// - Rows are JSON objects keyed by their table's key column (the first "<prefix>_idpk" member, else
//   "idpk"); writing a row with an existing key replaces it.
// - Every row write also marks its table as changed for the row's company at that time, and every
//   deletion adds an entry to the deletion list and marks "exclusao" as changed.
// - Stamps are seconds since the epoch; the zero date of the client ("30-12-1899 00:00:00") lies
//   before every stamp.
// - With a data folder the store is written to "store.json" there after every change (replace by
//   rename, so a crash leaves the previous copy) and read back at start.
// - Files that are not stored but named by the sample shop (product pictures, banners) are made on
//   request.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kv::sandbox {

using Json = nlohmann::ordered_json;

// Server clock helpers: "DD-MM-YYYY HH:MM:SS" (query form) and "DD/MM/YYYY HH:MM:SS" (answer form),
// both local time.
int64_t NowSeconds();
// Moves the server's clock (its change stamps, its answer times) by `seconds` from the machine's.
void SetClockOffset(int64_t seconds);
std::optional<int64_t> ParseQueryDate(const std::string& text);
std::string FormatAnswerDate(int64_t seconds);

// The key column of a row: the first member named "<prefix>_idpk" with a one-word prefix, else "idpk".
std::string KeyColumnOf(const Json& row);
// The company column of a row: the first member ending in "_empresa_idpk" of the key's prefix.
std::string CompanyColumnOf(const Json& row);
// The key text of a row of a table: tables keyed otherwise than by "<prefix>_idpk" (codes, NCM,
// composite keys) by their own columns, every other table by KeyColumnOf.
std::string RowKeyOf(const std::string& table, const Json& row);

struct StoredRow {
  Json row;
  int64_t changed = 0;
  uint64_t seq = 0;  // the row's place in its table's listing order
};

class Store {
 public:
  explicit Store(std::string dataDir = "");

  // Replaces everything with the sample shop (with a catalogue of `SetCatalogue` products when set).
  // `minima`: only the company and its two login users (MinimalSampleShop).
  void ResetToSample(bool minima = false);
  // The number of products the sample shop is given from now on; negative: the sample's own.
  void SetCatalogue(int products);
  // Reads store.json from the data folder when present and made from this sample shop version;
  // otherwise the sample shop.
  void Load();

  // Upserts rows (stamped now, or at `stamp`) and marks their table changed.
  void PutRows(const std::string& table, const std::vector<Json>& rows, std::optional<int64_t> stamp = {});
  // Empties a table without recording deletions (tests that start from no rows).
  void ClearTable(const std::string& table);
  // Removes the row with that key (when held) and records the deletion.
  void DeleteRow(const std::string& table, const std::string& key, int64_t empresa);
  // Records a deletion as given (exc_tabela, exc_chave, exc_empresa_idpk), whether or not the row exists.
  void AddDeletions(const std::vector<std::pair<Json, std::optional<int64_t>>>& deletions);
  // Adds a raw changed-table mark.
  void AddChanges(const std::vector<std::string>& tables, int64_t empresa, std::optional<int64_t> stamp = {});

  // Rows of a table changed at or after `since` (all when empty) for the company (any when 0),
  // filtered by equal column values.
  std::vector<Json> Query(const std::string& table, int64_t empresa, std::optional<int64_t> since,
                          const std::map<std::string, std::string>& equals = {}) const;
  std::vector<Json> Rows(const std::string& table) const;
  // One page of Query: rows [first, first + count) (count < 0: to the end) and the number of
  // matching rows in `total`; only the page's rows are copied. The matching rows are listed once and
  // kept until a row of the store changes, so the pages of one download are cut from that listing
  // instead of each going through the whole table.
  std::vector<Json> QueryPage(const std::string& table, int64_t empresa, std::optional<int64_t> since,
                              const std::map<std::string, std::string>& equals, int64_t first, int64_t count,
                              size_t& total) const;
  // Rows of `table` whose `column` (as text) is one of `values`, grouped by that text.
  std::map<std::string, std::vector<Json>> GroupBy(const std::string& table, const std::string& column,
                                                   const std::vector<std::string>& values) const;
  // A new id for `column` of `table`: above every id held and every id given before, at least `floor`.
  int64_t NextId(const std::string& table, const std::string& column, int64_t floor = 1);
  // Removes a row without recording a deletion (rows replaced under a new key).
  void EraseRow(const std::string& table, const std::string& key);
  std::vector<Json> Deletions(int64_t empresa, std::optional<int64_t> since, const std::string& table) const;
  std::vector<std::string> ChangedTables(int64_t empresa, std::optional<int64_t> since) const;

  void AddError(const Json& document);
  std::vector<Json> Errors() const;

  void PutFile(const std::string& bucket, const std::string& name, const std::string& bytes);
  std::optional<std::string> GetFile(const std::string& bucket, const std::string& name) const;

  // Device registration by its token: returns the device's id.
  int64_t RegisterDevice(const Json& dispositivo, int64_t usuario);

  // Users and companies for the login.
  std::optional<Json> FindUserByEmail(const std::string& email) const;
  std::vector<Json> LinksOfUser(int64_t usuario) const;
  std::optional<Json> FindRow(const std::string& table, const std::string& key) const;

 private:
  void SaveLocked() const;
  void MarkChangedLocked(const std::string& table, int64_t empresa, int64_t stamp);
  // Stores a row under its key (a new key goes to the end of the listing order) and keeps the
  // table's indexes.
  void PutLocked(const std::string& table, const std::string& key, Json row, int64_t changed);
  void EraseLocked(const std::string& table, const std::string& key);
  // The keys of the rows of `table` whose `column` reads as `value`, through the column's index
  // (built on first use).
  const std::set<std::string>* IndexLookupLocked(const std::string& table, const std::string& column,
                                                 const std::string& value) const;
  void SeedSampleLocked(bool minima);
  // After any change to the rows: the kept listings are stale.
  void ChangedLocked() { ++version_; }

  // A listing kept for QueryPage: what it was asked with and the rows it matched, in listing order.
  struct Listing {
    std::string table;
    int64_t empresa = 0;
    std::optional<int64_t> since;
    std::map<std::string, std::string> equals;
    uint64_t version = 0;
    std::vector<const StoredRow*> rows;
  };
  const Listing& ListingLocked(const std::string& table, int64_t empresa, std::optional<int64_t> since,
                               const std::map<std::string, std::string>& equals) const;

  mutable std::mutex m_;
  std::string dataDir_;
  std::map<std::string, std::map<std::string, StoredRow>> tables_;   // table -> key -> row
  std::map<std::string, std::vector<std::string>> order_;            // table -> keys in insertion order
  uint64_t seq_ = 0;
  // table -> column -> value text -> keys: equality indexes of the columns queries have asked for.
  mutable std::map<std::string, std::map<std::string, std::map<std::string, std::set<std::string>>>> indexes_;
  std::vector<StoredRow> deletions_;
  struct Change { std::string table; int64_t empresa; int64_t stamp; };
  std::vector<Change> changes_;
  std::vector<Json> errors_;
  std::map<std::string, std::string> files_;
  int64_t nextDevice_ = 1;
  std::map<std::string, int64_t> nextIds_;  // "table.column" -> last id given
  // table -> id columns whose last id already covers every row held; rows written later raise it,
  // so an id is found without going through the table again.
  std::map<std::string, std::set<std::string>> idColumns_;
  int catalogue_ = -1;
  uint64_t version_ = 0;                  // raised by every change to the rows
  mutable std::vector<Listing> listings_;  // the few last asked for, the newest last
};

}  // namespace kv::sandbox

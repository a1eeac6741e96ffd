// The open company's sale-screen banners: an ordered list of picture addresses, stored as one
// personalisation row (reference "KORVESSA_LOCAL_BANNER_VENDA") whose value is [{"url": ...}, ...].
//
// Invariants:
// - The list operations change memory only; SalvarUrlBanco stores the list (marking the row for
//   upload: insert while the server has not taken it, update afterwards) and loads it back.
// - Address comparisons ignore letter case; duplicates are allowed and keep insertion order.
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace kv::core {

struct TBannerInfo {
  std::string Url;
};

class TBanner {
 public:
  void CarregarUrlDB(const std::string& empresaIdpk);
  void SalvarUrlBanco(const std::string& empresaIdpk);
  std::vector<TBannerInfo> PegarTodasUrl() const;
  std::string PegarPrimeiraUrl() const;
  void AdicionarUrl(const std::string& url);
  void AlterarUrl(const std::string& antiga, const std::string& nova);
  void RemoverUrl(const std::string& url);
  void LimparUrl();

 private:
  mutable std::mutex mu_;
  std::vector<TBannerInfo> banners_;
};

// The process-wide banner list.
TBanner& Banner();

}  // namespace kv::core

/*
 * Keeps the banner addresses in memory behind one mutex and moves them to and from a company's row
 * in personalizacao. Saving takes a copy of the list, writes it in a transaction and then loads
 * the row again, so memory follows what is stored. The list methods lock the mutex themselves and
 * it is not recursive, so loading and saving call them without holding it.
 */
#include "core/classe_banner.h"

#include <QDateTime>
#include <QString>
#include <algorithm>
#include <stdexcept>

#include "core/dm.h"
#include "core/formato_br.h"
#include "core/identificadores.h"
#include "core/resource_json.h"

namespace kv::core {

namespace {

bool SameUrl(const std::string& a, const std::string& b) {
  return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

// An id that parses as an integer is bound as a number; other text is bound as it is.
db::Value Id(const std::string& id) {
  long long n = 0;
  if (TryStrToInt64(id, n)) return db::Value(n);
  return db::Value(id);
}

}  // namespace

void TBanner::CarregarUrlDB(const std::string& empresaIdpk) {
  // Clearing comes before the query, so a company without a row, or whose load fails, does not
  // keep the banners of the one before.
  LimparUrl();
  try {
    auto q = CriarQuery(&DM().conexaoLeitura, nullptr, "");
    q->SetSQL(
        "select per_valor from personalizacao where per_referencia = 'KORVESSA_LOCAL_BANNER_VENDA' "
        "and per_empresa_idpk = :empresa");
    q->ParamByName("empresa").SetValue(Id(empresaIdpk));
    q->Open();
    if (q->Eof()) return;
    const std::string valor = q->FieldByName("per_valor").AsString();
    if (valor.empty()) return;
    bool ok = false;
    const Json lista = ParseJson(valor, &ok);
    // The exception ends in the catch below, which logs it; the caller sees only a list without
    // banners.
    if (!ok || !lista.is_array()) throw std::runtime_error("O valor dos banners não é uma lista JSON.");
    for (const auto& e : lista) {
      if (!e.is_object()) throw std::runtime_error("Item de banner inválido.");
      std::string url;
      // An item without a "url" text is skipped, while one that is not an object stops the load
      // and leaves the addresses added before it.
      if (TentarPegarJsonTexto(e, "url", url)) AdicionarUrl(url);
    }
  } catch (const std::exception& e) {
    DM().RegistrarExcecao(e, "CarregarUrlDB", "classe.banner");
  }
}

void TBanner::SalvarUrlBanco(const std::string& empresaIdpk) {
  Json lista = Json::array();
  for (const auto& b : PegarTodasUrl()) lista.push_back(Json{{"url", b.Url}});
  DM().ExecInTransaction(
      DM().transacaoEscrita,
      [&] {
        auto q = CriarQuery(&DM().conexaoEscrita, &DM().transacaoEscrita, "");
        q->SetSQL(
            "select per_idpk, metodo_sincronizacao from personalizacao where per_referencia = "
            "'KORVESSA_LOCAL_BANNER_VENDA' and per_empresa_idpk = :empresa");
        q->ParamByName("empresa").SetValue(Id(empresaIdpk));
        q->Open();
        auto w = CriarQuery(&DM().conexaoEscrita, &DM().transacaoEscrita, "");
        if (!q->Eof()) {
          const int metodo = q->FieldByName("metodo_sincronizacao").AsInteger();
          w->SetSQL(
              "update personalizacao set metodo_sincronizacao = :metodo, sincronizacao = 1, erro_sincronizacao = null, "
              "per_valor = :per_valor where per_idpk = :per_idpk");
          // A row with method 0 goes to 2; another value stays. A row inserted here with 1 and
          // edited again before upload therefore keeps 1, so it still goes up as an insert.
          w->ParamByName("metodo").SetValue(metodo == 0 ? 2 : metodo);
          w->ParamByName("per_idpk").SetValue(q->FieldByName("per_idpk").GetValue());
        } else {
          w->SetSQL(
              "insert into personalizacao (per_idpk, per_empresa_idpk, per_referencia, per_data_insercao, "
              "metodo_sincronizacao, sincronizacao, erro_sincronizacao, per_valor) values (:per_idpk, :empresa, "
              "'KORVESSA_LOCAL_BANNER_VENDA', :agora, 1, 1, null, :per_valor)");
          w->ParamByName("per_idpk").SetValue(GerarGuid());
          w->ParamByName("empresa").SetValue(Id(empresaIdpk));
          w->ParamByName("agora").SetValue(QDateTime::currentDateTime());
        }
        w->ParamByName("per_valor").SetValue(JsonParaTexto(lista));
        w->ExecSQL();
      },
      true);
  CarregarUrlDB(empresaIdpk);
}

std::vector<TBannerInfo> TBanner::PegarTodasUrl() const {
  std::lock_guard<std::mutex> lock(mu_);
  return banners_;
}

std::string TBanner::PegarPrimeiraUrl() const {
  std::lock_guard<std::mutex> lock(mu_);
  return banners_.empty() ? std::string() : banners_.front().Url;
}

void TBanner::AdicionarUrl(const std::string& url) {
  std::lock_guard<std::mutex> lock(mu_);
  banners_.push_back({url});
}

// Changes only the first match and adds `nova` at the end when there is none: with [a, b, A],
// changing "A" to "c" gives [c, b, A].
void TBanner::AlterarUrl(const std::string& antiga, const std::string& nova) {
  std::lock_guard<std::mutex> lock(mu_);
  for (auto& b : banners_) {
    if (SameUrl(b.Url, antiga)) {
      b.Url = nova;
      return;
    }
  }
  banners_.push_back({nova});
}

void TBanner::RemoverUrl(const std::string& url) {
  std::lock_guard<std::mutex> lock(mu_);
  // Unlike AlterarUrl, this takes out each match, duplicates included.
  banners_.erase(std::remove_if(banners_.begin(), banners_.end(), [&](const TBannerInfo& b) { return SameUrl(b.Url, url); }),
                 banners_.end());
}

void TBanner::LimparUrl() {
  std::lock_guard<std::mutex> lock(mu_);
  banners_.clear();
}

TBanner& Banner() {
  static TBanner instance;
  return instance;
}

}  // namespace kv::core

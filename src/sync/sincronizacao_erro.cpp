#include "sync/sincronizacao_erro.h"

#include <QDate>
#include <QDateTime>

#include "core/db/query.h"
#include "core/dm.h"
#include "core/resource_json.h"

namespace kv::sync {

namespace {
std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}
}  // namespace

bool TErro::Post() {
  const std::string url = UrlApi("Interno/Erro?origem=3");
  db::Query q(*ConexaoSinc(), TransacaoSinc());
  db::Query aux(*ConexaoSinc(), TransacaoSinc());
  const QDateTime hoje(QDate::currentDate(), QTime(0, 0));

  // A new day starts clean: rows not waiting and every row stamped before today go, sent or not.
  try {
    core::DM().ExecInTransaction(*TransacaoSinc(), [&] {
      q.SetSQL("delete from erro where sincronizacao = 0 or err_ultima_alteracao < :hoje");
      q.ParamByName("hoje").SetValue(hoje);
      q.ExecSQL();
    }, false);
  } catch (const std::exception&) {
    // A failed purge never stops the upload.
  }

  auto apagar = [&](const std::string& idpk) {
    try {
      core::DM().ExecInTransaction(*TransacaoSinc(), [&] {
        aux.SetSQL("delete from erro where idpk = :idpk");
        aux.ParamByName("idpk").SetValue(idpk);
        aux.ExecSQL();
      }, false);
    } catch (const std::exception&) {
      // The row stays and is sent again next time.
    }
  };

  bool todas = true;
  q.SetSQL("select * from erro where (sincronizacao = 1)");
  q.Open();
  for (q.First(); !q.Eof(); q.Next()) {
    const std::string idpk = q.FieldByName("idpk").AsString();
    bool ok = false;
    Json doc = core::ParseJson(Trim(q.FieldByName("err_conteudo").AsString()), &ok);
    if (!ok || !doc.is_object()) continue;  // never sendable; the next day's purge takes it
    IResponsePtr r;
    try {
      r = TApi::New("", TempoLimiteSincronizacao(), TempoLimiteSincronizacao())->Post(url, doc);
    } catch (const std::exception&) {
      r = nullptr;
    }
    // No answer, status 0 or 401: a re-login, and the upload ends when it failed or left no token; the
    // row stays for a later upload either way.
    if (!r || PedeReautenticacao(r)) {
      todas = false;
      // Mends: a failed re-login keeps the token over an outage, and the upload would go on posting every
      // row to a silent server, each waiting out its time-out and trying another login.
      if (Reauthentication() && (!Reauthentication()() || Token().empty())) break;
      continue;
    }
    bool parsed = false;
    Json body = core::ParseJson(Trim(r->GetResponseData()), &parsed);
    if (parsed && body.is_object() && core::PegarJsonTexto(body, "status") == "sucesso")
      apagar(idpk);
    else
      todas = false;
  }
  q.Close();
  return todas;
}

}  // namespace kv::sync

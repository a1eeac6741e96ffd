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

  try {
    core::DM().ExecInTransaction(*TransacaoSinc(), [&] {
      q.SetSQL("delete from erro where sincronizacao = 0");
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
    if (!ok || !doc.is_object()) {
      QDateTime quando = q.FieldByName("err_ultima_alteracao").AsDateTime();
      if (quando.isValid() && quando < hoje) apagar(idpk);
      continue;
    }
    IResponsePtr r;
    try {
      r = TApi::New("", TempoLimiteSincronizacao(), TempoLimiteSincronizacao())->Post(url, doc);
    } catch (const std::exception&) {
      r = nullptr;
    }
    // No answer ends the upload: the next rows would only wait as long again, and a re-login
    // cannot help a silent server. A 401 re-logs once; the row is sent again at the next run.
    if (!r) {
      todas = false;
      break;
    }
    if (PedeReautenticacao(r)) {
      todas = false;
      if (Reauthentication() && (!Reauthentication()() || Token().empty())) break;
      continue;
    }
    bool parsed = false;
    Json body = core::ParseJson(Trim(r->GetResponseData()), &parsed);
    if (parsed && core::PegarJsonTexto(body, "status") == "sucesso" && r->StatusCode() >= 200 && r->StatusCode() <= 299)
      apagar(idpk);
    else
      todas = false;
  }
  q.Close();
  return todas;
}

}  // namespace kv::sync

#include "sync/sincronizacao_financeiro_conta_lancamento.h"

#include <cmath>

#include "core/dataset_json.h"
#include "core/db/record_editor.h"
#include "core/dm.h"
#include "core/resource_json.h"
#include "sync/api_config.h"
#include "sync/sincronizacao_transacoes.h"

namespace kv::sync {

using namespace transacoes;

namespace {

constexpr int kPagina = 2000;
const char* const kCampos = "&fields_remove=forma_pagamento,financeiro_conta,financeiro_categoria";

// True when the server's copy holds every value of the body as it would be sent (numbers compared
// to the cent, everything else as text).
bool MesmoConteudo(const Json& corpo, const Json& servidor) {
  for (auto it = corpo.begin(); it != corpo.end(); ++it) {
    if (!servidor.contains(it.key())) return false;
    const Json& a = it.value();
    const Json& b = servidor[it.key()];
    if (a.is_number() && b.is_number()) {
      if (std::fabs(a.get<double>() - b.get<double>()) >= 0.005) return false;
    } else if (core::PegarJsonTexto(corpo, it.key()) != core::PegarJsonTexto(servidor, it.key())) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool TFinanceiroContaLancamento::Get() {
  auto trava = Travar();
  TPaginas p;
  p.tamanhoPagina = kPagina;
  p.tagRequisicao = p.tagGravacao = "GetFinanceiroContaLancamento";
  p.zeroReautentica = false;
  p.url = [&](long long inicial, const std::string& contar) {
    return UrlApi("FinanceiroContaLancamento/Consultar") + PecaEmpresa() + kCampos + "&where=" +
           UrlEncode("fcl_caixa_idpk is not null") + "&tipo_consulta=R" + PecaPaginas(inicial, kPagina, contar) + PecaMarca();
  };
  TDownloadProtegido d;
  d.tabela = "financeiro_conta_lancamento";
  d.chave = "fcl_idempotente";
  d.chaveTexto = true;
  d.padroes = {{"sincronizacao", 0}};
  d.tag = "GetFinanceiroContaLancamento";
  d.aoPendente = [this](const Json& r) {
    const long long id = IdJson(r, "fcl_idpk");
    if (id <= 0) return;
    db::Query q(*ConexaoSinc(), TransacaoSinc());
    Exec(q, "update financeiro_conta_lancamento set fcl_idpk = :id where fcl_idempotente = :k and fcl_idpk < 0",
         {{"id", id}, {"k", core::PegarJsonTexto(r, "fcl_idempotente")}});
  };
  bool completo = true;
  const bool ok = BaixarPaginas(p, [&](const Json&, const Json& registros) {
    // Records without a server id are not stored. Fault mended (corrupted data): a negative id is a local
    // one, and a record carrying it would overwrite or collide with a posting still waiting for its upload.
    Json validos = Json::array();
    for (const Json& r : registros)
      if (r.is_object() && IdJson(r, "fcl_idpk") > 0) validos.push_back(r);
    if (!GravarPaginaProtegida(*this, d, validos)) completo = false;
  });
  return ok && completo;
}

std::optional<Json> TFinanceiroContaLancamento::ConsultarLancamento(const std::string& AFclIdpk,
                                                                     const std::string& AFclIdEmpotente) {
  std::string filtro = "fcl_caixa_idpk is not null";
  if (!Aparar(AFclIdpk).empty()) filtro += " and fcl_idpk=" + Aparar(AFclIdpk);
  else if (!Aparar(AFclIdEmpotente).empty()) filtro += " and chave_idempotente=" + Aparar(AFclIdEmpotente);
  else return std::nullopt;
  std::optional<Json> corpo;
  try {
    corpo = ConsultarJson(UrlApi("FinanceiroContaLancamento/Consultar") + PecaEmpresa() + kCampos + "&where=" +
                          UrlEncode(filtro) + "&tipo_consulta=R" + PecaMarca(), false);
  } catch (const std::exception& e) {
    Registrar(e.what(), "GetById1");
    return std::nullopt;
  }
  const Json* registros = nullptr;
  if (!corpo || !core::TentarPegarJsonArray(*corpo, "registros", registros) || registros->empty()) return std::nullopt;
  const Json& r = (*registros)[0];
  if (!r.is_object() || IdJson(r, "fcl_idpk") <= 0) return std::nullopt;
  return r;
}

std::string TFinanceiroContaLancamento::GetById(const std::string& AFclIdpk, const std::string& AFclIdEmpotente) {
  auto trava = Travar();
  const auto servidor = ConsultarLancamento(AFclIdpk, AFclIdEmpotente);
  if (!servidor) return {};
  const Json& r = *servidor;
  const long long id = IdJson(r, "fcl_idpk");
  std::string resultado;
  try {
    core::DM().ExecInTransaction(*TransacaoSinc(), [&] {
      db::RecordEditor e(*ConexaoSinc(), TransacaoSinc(), "financeiro_conta_lancamento");
      auto local = Abrir(*this, "select fcl_idpk from financeiro_conta_lancamento where fcl_idpk = :id or fcl_idempotente = :k "
                                "order by fcl_idpk desc",
                         {{"id", id}, {"k", core::PegarJsonTexto(r, "fcl_idempotente")}});
      if (!local->Eof() && e.Load({{"fcl_idpk", local->Fields(0).GetValue()}}))
        e.Edit();
      else
        e.Append();
      Json linha = r;
      if (!linha.contains("sincronizacao")) linha["sincronizacao"] = 0;
      core::PreencherCamposComJson(&e, &linha);
      e.Post();
    }, false);
    // Fault mended: the id given before the write would report a posting as stored when its write failed
    // (and the caller settle the local row on it); only a stored posting gives its id.
    resultado = std::to_string(id);
  } catch (const std::exception& e) {
    Registrar(e.what(), "GetById2");
  }
  return resultado;
}

std::string TFinanceiroContaLancamento::PostPut(const std::string& AVendaIdpk, const std::string& ALancamentoIdpk) {
  auto trava = Travar();
  std::string resultado;
  std::string condicao;
  TParametros params;
  if (!Aparar(ALancamentoIdpk).empty()) {
    condicao = "fcl.fcl_idpk = :c";
    params = {{"c", Id(ALancamentoIdpk)}};
  } else if (!Aparar(AVendaIdpk).empty()) {
    condicao = "fcl.fcl_origem_id = :c";
    params = {{"c", Aparar(AVendaIdpk)}};
  } else {
    condicao = "fcl.fcl_empresa_idpk = :c";
    params = {{"c", Id(EmpresaIdpk())}};
  }
  // Fault mended: a sale's posting sent while its sale still has a local (negative) id would reach the
  // server with an origin id that names no sale there; it waits until the sale's id was rewritten.
  auto q = Abrir(*this,
                 "select fcl.* from financeiro_conta_lancamento fcl left outer join caixa cai on cai.cai_idpk = "
                 "fcl.fcl_caixa_idpk where (fcl.sincronizacao = 1) and (" + condicao +
                     ") and (cai.cai_numero > 0) and not ((coalesce(fcl.fcl_origem, 0) = 1) and "
                     "(coalesce(fcl.fcl_origem_id, '') starting with '-')) order by fcl.fcl_idpk desc",
                 params);
  for (; !q->Eof(); q->Next()) {
    const long long id = q->FieldByName("fcl_idpk").AsLargeInt();
    const std::string chave = q->FieldByName("fcl_idempotente").AsString();
    Json corpo = core::ConverterRegistroEmJson(q.get());
    for (const char* k : {"fcl_idpk", "erro_sincronizacao", "sincronizacao", "fcl_ultima_alteracao",
                          "fcl_financeiro_conta_idpk", "fcl_financeiro_categoria_idpk",
                          "fcl_transferencia_financeiro_conta_idpk", "fcl_financeiro_conta_lancamento_idpk", "fcl_usuario",
                          "fcl_competencia_dre", "fcl_marcadores"})
      corpo.erase(k);
    if (q->FieldByName("fcl_forma_pagamento_idpk").AsLargeInt() < 1) corpo.erase("fcl_forma_pagamento_idpk");
    if (q->FieldByName("fcl_origem").AsLargeInt() < 1) {
      corpo.erase("fcl_origem");
      corpo.erase("fcl_origem_id");
    }
    const std::string sufixo = PecaEmpresa();
    bool parar = false;
    const auto resposta = EnviarLinha(*this, [&](IApi& api) {
            return id < 1 ? api.Post(UrlApi("FinanceiroContaLancamento/Inserir") + sufixo, corpo)
                          : api.Put(UrlApi("FinanceiroContaLancamento/Alterar/" + std::to_string(id)) + sufixo, corpo);
          }, parar);
    if (parar) break;
    if (!resposta) continue;
    const std::string mensagem = core::PegarJsonTexto(*resposta, "mensagem");
    try {
      if (core::PegarJsonTexto(*resposta, "status") == "sucesso") {
        const long long novo = IdJson(*resposta, "registros[0].fcl_idpk");
        if (id < 0 && novo <= 0) {
          // Fault mended: an acceptance without a usable id would store 0 as the posting's id; the
          // server's copy comes by key instead.
          const std::string id2 = GetById("", chave);
          if (!id2.empty()) resultado = id2;
          continue;
        }
        // Fault mended: an error kept after the posting was accepted would go on showing it as refused.
        core::DM().ExecInTransaction(*TransacaoSinc(), [&] {
          db::Query u(*ConexaoSinc(), TransacaoSinc());
          Exec(u, "update financeiro_conta_lancamento set fcl_idpk = :novo, sincronizacao = 0, erro_sincronizacao = null "
                  "where fcl_idpk = :id and fcl_idempotente = :k",
               {{"novo", id < 0 ? novo : id}, {"id", id}, {"k", chave}});
        }, false);
        // The answer's id is the one remembered, for an update too.
        resultado = id < 0 ? std::to_string(novo) : core::PegarJsonTexto(*resposta, "registros[0].fcl_idpk");
      } else if (mensagem.find("fcl_idempotente_UNIQUE") != std::string::npos) {
        // Fault mended (lost data): the server holds this posting already, an earlier insert stored but
        // its answer lost; replacing the row by the server's old copy would drop what changed here since.
        // The row takes the server's id and keeps what it says; it is settled when the server's copy
        // says the same, and otherwise stays waiting, so that what changed here since (the sale's new
        // id as its origin, for one) goes up as a change instead of being overwritten by the old copy.
        const auto servidor = ConsultarLancamento("", chave);
        if (!servidor) throw std::runtime_error("Lançamento " + chave + " não encontrado no servidor.");
        const long long novo = IdJson(*servidor, "fcl_idpk");
        const bool igual = MesmoConteudo(corpo, *servidor);
        core::DM().ExecInTransaction(*TransacaoSinc(), [&] {
          db::Query u(*ConexaoSinc(), TransacaoSinc());
          // A copy stored under the server's id meanwhile is the same posting: the waiting row replaces it.
          Exec(u, "delete from financeiro_conta_lancamento where fcl_idpk = :novo and fcl_idempotente = :k",
               {{"novo", novo}, {"k", chave}});
          Exec(u, "update financeiro_conta_lancamento set fcl_idpk = :novo, sincronizacao = :s, erro_sincronizacao = null "
                  "where fcl_idpk = :id and fcl_idempotente = :k",
               {{"novo", novo}, {"s", igual ? 0 : 1}, {"id", id}, {"k", chave}});
        }, false);
        resultado = std::to_string(novo);
      } else if (!mensagem.empty()) {
        try {
          core::DM().ExecInTransaction(*TransacaoSinc(), [&] {
            db::Query u(*ConexaoSinc(), TransacaoSinc());
            Exec(u, "update financeiro_conta_lancamento set erro_sincronizacao = :erro where fcl_idpk = :id and "
                    "fcl_idempotente = :k",
                 {{"erro", Cortar8000(mensagem)}, {"id", id}, {"k", chave}});
          }, false);
          core::DM().RegistrarErroSincronizacao(mensagem, "PostPdv/ErroSincronizacao1");
        } catch (const std::exception& e) {
          Registrar(e.what(), "PostPut1");
        }
      }
    } catch (const std::exception& e) {
      Registrar(e.what(), "PostPut2");
    }
  }
  return resultado;
}

}  // namespace kv::sync

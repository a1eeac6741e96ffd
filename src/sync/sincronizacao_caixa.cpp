#include "sync/sincronizacao_caixa.h"

#include "core/dataset_json.h"
#include "core/dm.h"
#include "core/resource_json.h"
#include "sync/api_config.h"
#include "sync/gravador_lote.h"
#include "sync/sincronizacao_transacoes.h"

namespace kv::sync {

using namespace transacoes;

namespace {

constexpr int kPagina = 500;

// Fault mended: the server's copy written over a register still waiting for upload would lose what was
// done here (its closing, its counted values) and mark it sent; such a register takes the server's
// number only, and its own copy goes up.
TDownloadProtegido Protecao(TSincronizacaoPai& s, bool comPadrao) {
  TDownloadProtegido d;
  d.tabela = "caixa";
  d.chave = "cai_idpk";
  d.chaveTexto = true;
  if (comPadrao) d.padroes = {{"sincronizacao", 0}};
  d.tag = "GetCaixas";
  d.aoPendente = [&s](const Json& r) {
    const long long numero = IdJson(r, "cai_numero");
    if (numero <= 0) return;
    db::Query q(*s.ConexaoSinc(), s.TransacaoSinc());
    Exec(q, "update caixa set cai_numero = :n where cai_idpk = :k and cai_numero < 0",
         {{"n", numero}, {"k", core::PegarJsonTexto(r, "cai_idpk")}});
  };
  return d;
}

}  // namespace

bool TCaixa::Get() {
  auto trava = Travar();
  TPaginas p;
  p.tamanhoPagina = kPagina;
  p.tagGravacao = "GetCaixas";
  p.zeroReautentica = false;
  p.url = [&](long long inicial, const std::string& contar) {
    return UrlApi("Caixa/Consultar") + PecaEmpresa() + "&tipo_consulta=R" + PecaPaginas(inicial, kPagina, contar) +
           PecaMarca();
  };
  bool completo = true;
  const TDownloadProtegido d = Protecao(*this, true);
  const bool ok = BaixarPaginas(p, [&](const Json&, const Json& registros) {
    if (!GravarPaginaProtegida(*this, d, registros)) completo = false;
  });
  return ok && completo;
}

bool TCaixa::GetCaixaAberto(const std::string& operadorIdpk, bool* aguardandoEnvio) {
  if (aguardandoEnvio) *aguardandoEnvio = false;
  auto trava = Travar();
  const auto corpo = ConsultarJson(UrlApi("Caixa/Consultar") + PecaEmpresa() + "&operador_idpk=" +
                                   UrlEncode(Aparar(operadorIdpk)) + "&status=1&tipo_consulta=R",
                                   false);
  if (!corpo) return false;
  const Json* registros = nullptr;
  if (!core::TentarPegarJsonArray(*corpo, "registros", registros) || registros->empty()) return false;
  TDownloadProtegido d = Protecao(*this, false);
  d.tag = "GetCaixaAberto";
  // The server's open register may be one this device closed and has not sent yet: its closing is
  // kept, and the caller hears of it so that the operator learns what waits.
  bool fechadoAqui = false;
  const auto assentar = d.aoPendente;
  d.aoPendente = [this, assentar, &fechadoAqui](const Json& r) {
    if (assentar) assentar(r);
    auto local = Abrir(*this, "select count(*) from caixa where cai_idpk = :k and cai_data_fechamento is not null",
                       {{"k", core::PegarJsonTexto(r, "cai_idpk")}});
    if (local->Fields(0).AsLargeInt() > 0) fechadoAqui = true;
  };
  bool ok = false;
  int gravados = 0;
  try {
    core::DM().ExecInTransaction(*TransacaoSinc(), [&] { ok = GravarPaginaProtegida(*this, d, *registros, &gravados); }, false);
  } catch (const std::exception& e) {
    Registrar(e.what(), "GetCaixaAberto");
    return false;
  }
  if (aguardandoEnvio) *aguardandoEnvio = fechadoAqui;
  // Fault mended: a register left alone because it waits for upload here was counted as found, and
  // the screens then loaded nothing and never let a new register open. Found means written.
  return ok && gravados > 0;
}

bool TCaixa::BuscarCaixa(const std::string& id, bool manterLocal) {
  const auto corpo = ConsultarJson(UrlApi("Caixa/Consultar") + PecaEmpresa() + "&cai_idpk=" + UrlEncode(id) +
                                   "&tipo_consulta=R");
  const Json* registros = nullptr;
  if (!corpo || !core::TentarPegarJsonArray(*corpo, "registros", registros)) return false;
  // Fault mended: a server that ignores the key answers with other registers; taking the first would
  // write another register over its local row and report this one accepted. Only the one asked for counts.
  const Json* achado = nullptr;
  for (const Json& e : *registros)
    if (e.is_object() && Aparar(core::PegarJsonTexto(e, "cai_idpk")) == Aparar(id)) {
      achado = &e;
      break;
    }
  if (!achado || IdJson(*achado, "cai_numero") <= 0) return false;
  const Json& r = *achado;
  if (manterLocal) {
    // Mends: the server's copy is the register as it went up; written over a register changed here since
    // (closed after the lost answer) it would lose the change. Only its number is taken, and the register
    // stays waiting, to go up as a change.
    core::DM().ExecInTransaction(*TransacaoSinc(), [&] {
      db::Query u(*ConexaoSinc(), TransacaoSinc());
      Exec(u, "update caixa set cai_numero = :n, erro_sincronizacao = null where cai_idpk = :k",
           {{"n", IdJson(r, "cai_numero")}, {"k", id}});
    }, false);
    return true;
  }
  core::DM().ExecInTransaction(*TransacaoSinc(), [&] {
    TGravadorLote g(*ConexaoSinc(), TransacaoSinc(), "caixa", "cai_idpk");
    Json linha = r;
    linha["sincronizacao"] = 0;
    g.Reservar(1);
    g.Adicionar(linha);
    g.Executar();
  }, false);
  return true;
}

std::string TCaixa::PostPut(const std::string& CaixaIdpk) {
  auto trava = Travar();
  std::string resultado;
  std::unique_ptr<db::Query> q =
      Aparar(CaixaIdpk).empty()
          ? Abrir(*this, "select * from caixa where (sincronizacao = 1) and (cai_empresa_idpk = :e) order by cai_data_insercao",
                  {{"e", Id(EmpresaIdpk())}})
          : Abrir(*this, "select * from caixa where (sincronizacao = 1) and (cai_idpk = :k) order by cai_data_insercao",
                  {{"k", Aparar(CaixaIdpk)}});
  for (; !q->Eof(); q->Next()) {
    const std::string id = q->FieldByName("cai_idpk").AsString();
    const bool inserir = q->FieldByName("cai_numero").AsLargeInt() < 0;
    Json corpo = core::ConverterRegistroEmJson(q.get());
    for (const char* k : {"erro_sincronizacao", "sincronizacao", "cai_ultima_alteracao"}) corpo.erase(k);
    if (q->FieldByName("cai_data_fechamento").IsNull()) corpo.erase("cai_data_fechamento");
    const std::string sufixo = PecaEmpresa();
    bool parar = false;
    const auto resposta = EnviarLinha(*this, [&](IApi& api) {
            return inserir ? api.Post(UrlApi("Caixa/Inserir") + sufixo, corpo)
                           : api.Put(UrlApi("Caixa/Alterar/" + UrlEncode(id)) + sufixo, corpo);
          }, parar);
    if (parar) break;
    if (!resposta) continue;
    const std::string mensagem = core::PegarJsonTexto(*resposta, "mensagem");
    try {
      if (core::PegarJsonTexto(*resposta, "status") != "sucesso") {
        if (mensagem.find("cai_idpk_UNIQUE") != std::string::npos) {
          // Fault mended: a register the server already holds (an earlier answer was lost) would be refused
          // as a duplicate on every upload and stay waiting for good; the server's number settles it.
          if (BuscarCaixa(id, true)) resultado = id;
          continue;
        }
        if (mensagem.empty()) continue;
        core::DM().ExecInTransaction(*TransacaoSinc(), [&] {
          db::Query u(*ConexaoSinc(), TransacaoSinc());
          Exec(u, "update caixa set erro_sincronizacao = :erro where cai_idpk = :k", {{"erro", Cortar8000(mensagem)}, {"k", id}});
        }, false);
        continue;
      }
      const Json& aceito = inserir ? (core::BuscarJson(&*resposta, "registros[0]") ? *core::BuscarJson(&*resposta, "registros[0]")
                                                                                     : Json::object())
                                   : *resposta;
      const long long numero = IdJson(aceito, "cai_numero");
      if (numero <= 0) {
        // Fault mended: an acceptance without the register's number would store 0 as its number (printed
        // on its papers); the server's copy is fetched instead.
        if (BuscarCaixa(id)) resultado = id;
        continue;
      }
      // Fault mended: an error kept after the register was accepted would go on showing it as refused.
      core::DM().ExecInTransaction(*TransacaoSinc(), [&] {
        db::Query u(*ConexaoSinc(), TransacaoSinc());
        Exec(u, "update caixa set cai_numero = :n, sincronizacao = 0, erro_sincronizacao = null where cai_idpk = :k",
             {{"n", numero}, {"k", id}});
      }, false);
      resultado = core::PegarJsonTexto(aceito, "cai_idpk");
    } catch (const std::exception& e) {
      Registrar(e.what(), "PostPutCaixa");
    }
  }
  return resultado;
}

}  // namespace kv::sync

#include "sync/sincronizacao_vale_credito.h"

#include "core/dataset_json.h"
#include "core/dm.h"
#include "core/resource_json.h"
#include "sync/api_config.h"
#include "sync/sincronizacao_transacoes.h"

namespace kv::sync {

using namespace transacoes;

namespace {
constexpr int kPagina = 5000;
}

bool TValeCredito::Get(const std::string& Idpk, bool Excluidos) { return Receber(Idpk, Excluidos, ""); }

bool TValeCredito::Receber(const std::string& Idpk, bool Excluidos, const std::string& liberar) {
  auto trava = Travar();
  const std::string id = Aparar(Idpk);
  TPaginas p;
  p.tamanhoPagina = kPagina;
  p.vazioEncerra = false;
  p.tagGravacao = "GetValeCredito";
  p.url = [&](long long inicial, const std::string& contar) {
    return UrlApi("ValeCredito/Consultar" + (id.empty() ? std::string() : "/" + UrlEncode(id))) + PecaEmpresa() +
           "&fields_remove=cliente&tipo_consulta=D" + PecaPaginas(inicial, kPagina, contar) + "&excluidos=" +
           (Excluidos ? "S" : "N") + (id.empty() ? PecaMarca() : std::string());
  };
  TDownloadProtegido d;
  d.tabela = "vale_credito";
  d.chave = "vac_idpk";
  d.chaveTexto = true;
  d.padroes = {{"sincronizacao", 0}, {"metodo_sincronizacao", 0}};
  d.tag = "GetValeCredito";
  d.liberar = liberar;
  bool completo = true;
  const bool ok = BaixarPaginas(p, [&](const Json&, const Json& registros) {
    if (!GravarPaginaProtegida(*this, d, registros)) completo = false;
  });
  return ok && completo;
}

std::string TValeCredito::Post(const std::string& Idpk) {
  auto trava = Travar();
  std::string resultado;
  // Fault mended: the waiting vouchers of every company on the device would all go up under the open
  // company's id, so the server would hold another company's vouchers as this one's; only this company's go.
  auto q = Aparar(Idpk).empty()
               ? Abrir(*this, "select * from vale_credito where sincronizacao = 1 and vac_empresa_idpk = :e order by vac_idpk asc",
                       {{"e", Id(EmpresaIdpk())}})
               : Abrir(*this, "select * from vale_credito where (vac_idpk = :k) order by vac_idpk asc", {{"k", Aparar(Idpk)}});
  for (; !q->Eof(); q->Next()) {
    const std::string id = q->FieldByName("vac_idpk").AsString();
    // Fault mended (voucher names a customer the server never had): a voucher of a customer registered at the
    // counter waits for the customer's server id, which the customer's renumbering then gives it.
    if (!q->FieldByName("vac_cliente_idpk").IsNull() && q->FieldByName("vac_cliente_idpk").AsLargeInt() < 0) continue;
    const bool alterar = q->FieldByName("metodo_sincronizacao").AsLargeInt() == 2;
    Json corpo = core::ConverterRegistroEmJson(q.get());
    for (const char* k : {"metodo_sincronizacao", "erro_sincronizacao", "sincronizacao", "vac_ultima_alteracao"}) corpo.erase(k);
    bool parar = false;
    const auto resposta = EnviarLinha(*this, [&](IApi& api) {
            return alterar ? api.Put(UrlApi("ValeCredito/Alterar/" + UrlEncode(id)) + PecaEmpresa(), corpo)
                           : api.Post(UrlApi("ValeCredito/Inserir") + PecaEmpresa(), corpo);
          }, parar);
    if (parar) break;
    if (!resposta) continue;
    const std::string mensagem = core::PegarJsonTexto(*resposta, "mensagem");
    try {
      if (core::PegarJsonTexto(*resposta, "status") == "sucesso") {
        // Fault mended: an error kept after the voucher was accepted would go on showing it as refused.
        core::DM().ExecInTransaction(*TransacaoSinc(), [&] {
          db::Query u(*ConexaoSinc(), TransacaoSinc());
          Exec(u, "update vale_credito set sincronizacao = 0, metodo_sincronizacao = 0, erro_sincronizacao = null where "
                  "vac_idpk = :k", {{"k", id}});
        }, false);
        resultado = id;
      } else if (mensagem.find("encontra-se excluído") != std::string::npos) {
        // Deleted at the server: its deleted copy replaces the local one.
        Receber(id, true, id);
      } else if (mensagem.find("vac_idpk_UNIQUE") != std::string::npos) {
        // Fault mended: a voucher the server already holds (an earlier answer was lost) would be refused as a
        // duplicate on every send and stay in error for good; the server's copy settles it.
        if (Receber(id, true, id)) resultado = id;
      } else if (!mensagem.empty()) {
        core::DM().ExecInTransaction(*TransacaoSinc(), [&] {
          db::Query u(*ConexaoSinc(), TransacaoSinc());
          Exec(u, "update vale_credito set erro_sincronizacao = :erro where vac_idpk = :k",
               {{"erro", Cortar8000(mensagem)}, {"k", id}});
        }, false);
      }
    } catch (const std::exception& e) {
      Registrar(e.what(), "PostValeCredito");
    }
  }
  return resultado;
}

}  // namespace kv::sync

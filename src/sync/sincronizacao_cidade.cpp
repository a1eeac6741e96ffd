#include "sync/sincronizacao_cidade.h"

#include "core/db/query.h"
#include "core/resource_device.h"
#include "sync/api_config.h"
#include "sync/gravador_lote.h"

namespace kv::sync {

bool TCidade::get() {
  constexpr int kPagina = 5000;
  TGravadorLote cidades(*ConexaoSinc(), TransacaoSinc(), "cidade", "cid_idpk");
  db::Query pais(*ConexaoSinc(), TransacaoSinc());
  std::string token;
  try {
    token = core::PegarDeviceToken();
  } catch (const std::exception&) {
    return false;  // a failing set-up ends the download, with nothing asked and nothing logged
  }
  TPaginas p;
  p.tamanhoPagina = kPagina;
  p.autenticado = false;    // no token is sent; a 401 still logs in again (and the page is asked again)
  p.zeroReautentica = false;
  p.registraRequisicao = false;
  p.tagGravacao = "GetCidades";
  p.url = [&](long long inicial, const std::string& contar) {
    return UrlApi("Cidade/Cidade") + "?registro_inicial=" + std::to_string(inicial) +
           "&qtde_registros=" + std::to_string(kPagina) + "&total_registros=" + contar +
           "&dispositivo_token=" + UrlEncode(token) + PecaMarca();
  };
  // Each page with cities first makes sure of the country row, in a transaction of its own; when that
  // fails the page's cities are not written.
  p.antesDaPagina = [&] {
    pais.SetSQL("select pai_idpk from pais where pai_idpk = 1058");
    pais.Open();
    const bool existe = !pais.Eof();
    pais.Close();
    if (existe) return;
    pais.SetSQL("insert into pais (pai_idpk, pai_descricao) values (1058, 'BRASIL')");
    pais.ExecSQL();
  };
  return BaixarPaginas(p, [&](const Json&, const Json& registros) {
    cidades.Reiniciar();
    cidades.Reservar(static_cast<int>(registros.size()));
    for (const Json& r : registros)
      if (ChaveNaoZero(r, "cid_idpk")) cidades.Adicionar(r);
    cidades.Executar();
  });
}

}  // namespace kv::sync

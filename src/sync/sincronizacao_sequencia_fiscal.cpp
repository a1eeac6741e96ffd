/*
 * Compares each received numbering record with the stored row before merging it. The stored
 * numbers are copied out of the editor first, because the merge overwrites those fields; its
 * callback then puts back whichever number is greater.
 */
#include "sync/sincronizacao_sequencia_fiscal.h"

#include <algorithm>

#include "core/resource_json.h"
#include "sync/mescla_registro.h"

namespace kv::sync {

bool TSequenciaFiscal::get() {
  TPaginas p;
  p.registraRequisicao = false;
  p.vazioEncerra = false;
  p.tagGravacao = "GetSequenciaFiscal";
  p.url = [&](long long, const std::string&) {
    return UrlApi("SequenciaFiscal/SequencialDispositivoNativoIntegrado") + PecaEmpresa() + "&tipo=NFCe" + PecaMarca();
  };
  return BaixarPaginas(p, [&](const Json&, const Json& registros) {
    TMesclaRegistro sequencias(*ConexaoSinc(), TransacaoSinc(), "sequencia_fiscal", "sef_idpk");
    for (const Json& r : registros) {
      const db::Value chave = ValorChave(r.contains("sef_idpk") ? &r["sef_idpk"] : nullptr, "sequencia_fiscal");
      // -1 means no local number to keep: the row is new, or its series or type differs, and the
      // record's numbers then enter unchanged, even lower ones.
      int64_t numero = -1, homologacao = -1;
      if (sequencias.Carregar(chave)) {
        const auto& e = sequencias.Editor();
        const bool mesmaSerie = e.Get("sef_serie_nf").AsInt64() == core::PegarJsonInt64(r, "sef_serie_nf") &&
                                e.Get("sef_tipo").AsString() == core::PegarJsonTexto(r, "sef_tipo");
        if (mesmaSerie) {
          numero = e.Get("sef_numero_nf").AsInt64();
          homologacao = e.Get("sef_numero_homologacao_nf").AsInt64();
          // Neither number ahead of the device's: the record is skipped, the local row stays as it is.
          if (core::PegarJsonInt64(r, "sef_numero_nf") <= numero &&
              core::PegarJsonInt64(r, "sef_numero_homologacao_nf") <= homologacao)
            continue;
        }
      }
      // One number ahead: the row takes the record, each number the greater of the two.
      sequencias.MesclarPorChave(chave, r, [&](db::RecordEditor& e) {
        // With 120 and 5 stored and 118 and 9 received, the record is not skipped because 9
        // exceeds 5; the row ends with 120 and 9.
        if (numero >= 0) e.Set("sef_numero_nf", std::max(numero, e.Get("sef_numero_nf").AsInt64()));
        if (homologacao >= 0)
          e.Set("sef_numero_homologacao_nf", std::max(homologacao, e.Get("sef_numero_homologacao_nf").AsInt64()));
      });
    }
  });
}

}  // namespace kv::sync

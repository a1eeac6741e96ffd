// The fiscal data of one item of a rejected NFC-e, as the item editor of the correction screen reads,
// checks and writes them: internal code, bar code, unit, origin, NCM, CEST, CSOSN or CST and CFOP.
//
// Invariants:
// - A save writes that one nfce_item row, all ten columns in one statement, and nothing else; it runs
//   only after the checks passed, so a refused item leaves the row as it was.
// - The tax situation goes to nfi_icms_cst for a company of the normal regime (CRT 3) and to
//   nfi_simples_csosn otherwise; the other column is emptied.
// - A blank bar code stores null in both bar-code columns.
#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "sale/contexto_venda.h"

namespace kv::nfce {

// One entry of a picker list: the text shown and the code stored.
struct TOpcaoFiscal {
  QString Texto, Codigo;
};

// The item as the editor shows and saves it. A list with no entry chosen is nullopt.
struct TItemFiscal {
  QString CodigoInterno, CodBarras;
  std::optional<QString> Unidade;   // pru_sigla
  std::optional<QString> Origem;    // pro_codigo
  QString Ncm, Cest;
  std::optional<QString> SituacaoTributaria;  // CSOSN or CST "value"
  std::optional<QString> Cfop;                // "value"
};

// The raw stored codes of an item (each matched against its list by the screen).
struct TItemFiscalGravado {
  QString CodigoInterno, CodBarras, UnidadeSigla, OrigemCodigo, Ncm, Cest, Csosn, Cst, Cfop;
};

class TItemRejeitadoDados {
 public:
  explicit TItemRejeitadoDados(sale::ContextoVenda& ctx) : ctx_(ctx) {}

  std::vector<TOpcaoFiscal> ListarUnidade();
  std::vector<TOpcaoFiscal> ListarOrigem();
  // The CSOSN list, or the CST list for a company whose CRT is "3"; the retail CFOP list.
  static std::vector<TOpcaoFiscal> ListarCsosnCst(bool regimeNormal);
  static std::vector<TOpcaoFiscal> ListarCfop();

  // The stored item; nothing when the row is gone. Codes as digits only.
  std::optional<TItemFiscalGravado> CarregarItem(const QString& nfiIdpk);
  // "VÁLIDO" when the code is exactly 8 characters and in the NCM table.
  bool NcmCadastrado(const QString& ncm);

  // The messages of every failing check, each ended by CR LF, in the screen's order; empty: valid.
  static QString ValidarItem(const TItemFiscal& item);
  // Checks, then writes. Returns the check messages (nothing written) or empty after the write.
  // Raises on a database error (rolled back).
  QString SalvarItem(const QString& nfiIdpk, const TItemFiscal& item, bool regimeNormal);

 private:
  sale::ContextoVenda& ctx_;
};

}  // namespace kv::nfce

/*
 * Carries one nfce_item row through its correction. The picker entries come from the unit and
 * origin tables or from fixed JSON lists, CarregarItem reads the stored codes by id, and
 * SalvarItem writes the edited ones back. SalvarItem runs ValidarItem first and opens its
 * transaction only when no message came back, so the update relies on what those checks
 * established. The code half of each picker entry is the form the row stores, which lets a loaded
 * code be matched against the lists.
 */
#include "fiscal/nfce/item_rejeitado.h"

#include "core/formatacao.h"
#include "core/validacao.h"
#include "fiscal/nfce/listas_fiscais.h"

namespace kv::nfce {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Keeps the order of the JSON list. An entry without a "label" or "value" key yields an empty text
// there instead of raising.
std::vector<TOpcaoFiscal> DeJson(const core::Json& lista) {
  std::vector<TOpcaoFiscal> r;
  for (const auto& e : lista)
    r.push_back({QString::fromStdString(e.value("label", "")), QString::fromStdString(e.value("value", ""))});
  return r;
}

// Applied to both codes on loading, so punctuation in a stored code does not trip the digit checks
// of ValidarItem when the item is saved again.
QString Digitos(const QString& s) { return QString::fromStdString(core::ExtrairDigitos(s.toStdString())); }
bool Branco(const QString& s) { return s.trimmed().isEmpty(); }
bool SoDigitos(const QString& s) { return core::ContemSomenteDigitos(s.toStdString()); }

}  // namespace

std::vector<TOpcaoFiscal> TItemRejeitadoDados::ListarUnidade() {
  std::vector<TOpcaoFiscal> r;
  // The abbreviation, not pru_idpk, becomes the entry's code, because the item row stores
  // nfi_produto_unidade_sigla.
  auto q = ctx_.Ler("select pru_idpk, pru_descricao, pru_sigla from produto_unidade order by pru_idpk");
  for (q->First(); !q->Eof(); q->Next()) r.push_back({sale::Texto(*q, "pru_descricao"), sale::Texto(*q, "pru_sigla")});
  return r;
}

std::vector<TOpcaoFiscal> TItemRejeitadoDados::ListarOrigem() {
  std::vector<TOpcaoFiscal> r;
  auto q = ctx_.Ler("select pro_codigo, pro_descricao from produto_origem order by pro_codigo");
  for (q->First(); !q->Eof(); q->Next()) r.push_back({sale::Texto(*q, "pro_descricao"), sale::Texto(*q, "pro_codigo")});
  return r;
}

// The flag must be the one later given to SalvarItem: it picks the list here and the column there,
// and a mismatch would store a CST in the CSOSN column or the reverse.
std::vector<TOpcaoFiscal> TItemRejeitadoDados::ListarCsosnCst(bool regimeNormal) {
  return DeJson(regimeNormal ? MontarJsonCst() : MontarJsonCsosn());
}

std::vector<TOpcaoFiscal> TItemRejeitadoDados::ListarCfop() { return DeJson(MontarJsonCfopVarejo()); }

std::optional<TItemFiscalGravado> TItemRejeitadoDados::CarregarItem(const QString& nfiIdpk) {
  auto q = ctx_.Ler(
      "select nfi_produto_codigo_interno, nfi_produto_unidade_sigla, nfi_produto_origem_codigo, nfi_ncm, "
      "nfi_produto_cest_codigo, nfi_tributavel_cod_barra, nfi_simples_csosn, nfi_icms_cst, nfi_cfop_codigo "
      "from nfce_item where nfi_idpk = :id",
      {{"id", sale::IdInteiro(nfiIdpk)}});
  if (q->IsEmpty()) return std::nullopt;
  TItemFiscalGravado g;
  g.CodigoInterno = Digitos(sale::Texto(*q, "nfi_produto_codigo_interno"));
  g.CodBarras = Digitos(sale::Texto(*q, "nfi_tributavel_cod_barra"));
  // From here on the texts stay as stored, since they have to equal a list's code to be found in
  // it.
  g.UnidadeSigla = sale::Texto(*q, "nfi_produto_unidade_sigla");
  g.OrigemCodigo = sale::Texto(*q, "nfi_produto_origem_codigo");
  g.Ncm = sale::Texto(*q, "nfi_ncm");
  g.Cest = sale::Texto(*q, "nfi_produto_cest_codigo");
  // Both situations are returned, whatever the regime; the caller picks the one that matches its
  // list.
  g.Csosn = sale::Texto(*q, "nfi_simples_csosn");
  g.Cst = sale::Texto(*q, "nfi_icms_cst");
  g.Cfop = sale::Texto(*q, "nfi_cfop_codigo");
  return g;
}

bool TItemRejeitadoDados::NcmCadastrado(const QString& ncm) {
  // Any other length is answered without a query.
  if (ncm.size() != 8) return false;
  auto q = ctx_.Ler("select prn_ncm from produto_ncm where prn_ncm = :ncm", {{"ncm", db::Value(ncm.trimmed())}});
  return !q->IsEmpty();
}

// Messages accumulate instead of stopping at the first failure, so one attempt shows everything to
// correct.
QString TItemRejeitadoDados::ValidarItem(const TItemFiscal& item) {
  QString m;
  // A blank code is accepted. The length is tested only when no letter was found, so this field
  // gives one message at most. Any 18-digit number fits a signed 64-bit column, whose limit is
  // 9223372036854775807; that limit has 19 digits, so some 19-digit codes would not.
  if (!Branco(item.CodigoInterno) && !SoDigitos(item.CodigoInterno))
    m += QStringLiteral("Não é permitido letras no código interno.") + kCrLf;
  // The column holds a 64-bit number: a longer code would be stored as another number.
  else if (item.CodigoInterno.trimmed().size() > 18)
    m += QStringLiteral("O código interno deve ter no máximo 18 dígitos.") + kCrLf;
  if (!Branco(item.CodBarras) && !SoDigitos(item.CodBarras))
    m += QStringLiteral("Não é permitido letras no código de barras.") + kCrLf;
  if (!item.Unidade) m += QStringLiteral("É obrigatório preencher a unidade comercial.") + kCrLf;
  // A blank NCM skips the format check and gets only the mandatory message below, while a blank
  // CEST is accepted.
  if (!Branco(item.Ncm) && !core::ValidarNcm(item.Ncm.toStdString()))
    m += QStringLiteral("NCM preenchido está incorreto!") + kCrLf;
  if (Branco(item.Ncm)) m += QStringLiteral("É obrigatório preencher o NCM.") + kCrLf;
  if (!Branco(item.Cest) && !core::ValidarCest(item.Cest.toStdString()))
    m += QStringLiteral("CEST preenchido está incorreto!") + kCrLf;
  // SalvarItem dereferences Cfop without testing it again, so dropping this check would make that
  // undefined behaviour.
  if (!item.Cfop) m += QStringLiteral("É obrigatório preencher o CFOP.") + kCrLf;
  return m;
}

QString TItemRejeitadoDados::SalvarItem(const QString& nfiIdpk, const TItemFiscal& item, bool regimeNormal) {
  const QString erros = ValidarItem(item);
  if (!erros.isEmpty()) return erros;
  const db::Value id = sale::IdInteiro(nfiIdpk);
  // One value serves both bar-code parameters, so the two columns cannot differ after a save.
  const db::Value barra = Branco(item.CodBarras) ? db::Value() : db::Value(item.CodBarras);
  // ValidarItem does not demand a situation: with none chosen, both situation columns are written
  // as empty text.
  const QString situacao = item.SituacaoTributaria.value_or(QString());
  ctx_.ExecInTransaction([&] {
    ctx_.Escrever(
        "UPDATE nfce_item SET nfi_produto_codigo_interno = :nfi_produto_codigo_interno, "
        "nfi_produto_unidade_sigla = :nfi_produto_unidade_sigla, nfi_produto_origem_codigo = :nfi_produto_origem_codigo, "
        "nfi_ncm = :nfi_ncm, nfi_produto_cest_codigo = :nfi_produto_cest_codigo, "
        "nfi_tributavel_cod_barra = :nfi_tributavel_cod_barra, nfi_produto_cod_barra = :nfi_produto_cod_barra, "
        "nfi_simples_csosn = :nfi_simples_csosn, nfi_icms_cst = :nfi_icms_cst, nfi_cfop_codigo = :nfi_cfop_codigo "
        "where nfi_idpk = :nfi_idpk",
        // A blank code goes as null: the column is numeric, and the text as typed would store 0, a
        // product code the item never had.
        {{"nfi_produto_codigo_interno", Branco(item.CodigoInterno) ? db::Value() : db::Value(item.CodigoInterno)},
         {"nfi_produto_unidade_sigla", db::Value(item.Unidade.value_or(QString()))},
         {"nfi_produto_origem_codigo", item.Origem ? db::Value(*item.Origem) : db::Value()},
         {"nfi_ncm", db::Value(item.Ncm)},
         {"nfi_produto_cest_codigo", db::Value(item.Cest)},
         {"nfi_tributavel_cod_barra", barra},
         {"nfi_produto_cod_barra", barra},
         {"nfi_simples_csosn", db::Value(regimeNormal ? QString() : situacao)},
         {"nfi_icms_cst", db::Value(regimeNormal ? situacao : QString())},
         {"nfi_cfop_codigo", db::Value(*item.Cfop)},
         {"nfi_idpk", id}});
  });
  // Empty means the update ran; a refusal has already returned its messages above.
  return {};
}

}  // namespace kv::nfce

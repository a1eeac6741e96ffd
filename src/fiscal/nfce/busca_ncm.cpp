#include "fiscal/nfce/busca_ncm.h"

#include "core/db/texto_busca.h"
#include "core/formatacao.h"
#include "core/validacao.h"
#include "sale/consulta_cadastro.h"

namespace kv::nfce {

namespace {
constexpr int kLarguraCodigoNcm = 100;     // the code column
constexpr int kLarguraDescricaoNcm = 300;  // the description column
}  // namespace

std::vector<TNcm> BuscarPaginaNcm(sale::ContextoVenda& ctx, int pular, int quantidade, const QString& texto) {
  const db::Value primeiro(quantidade), salto(pular);
  std::unique_ptr<db::Query> q;
  // Cut to the description's width (a code is compared whole, one past the code's width): a pasted text
  // longer than its column would make the engine refuse the statement.
  const QString aparado = db::TextoBusca(texto.trimmed(), kLarguraDescricaoNcm);
  if (aparado.isEmpty()) {
    q = ctx.Ler("select first (:primeiro) skip (:salto) prn_ncm, prn_descricao from produto_ncm order by prn_ncm asc",
                {{"primeiro", primeiro}, {"salto", salto}});
  } else if (core::ContemSomenteDigitos(aparado.toStdString())) {
    const std::string sql = "select first (:primeiro) skip (:salto) prn_ncm, prn_descricao from produto_ncm where prn_ncm = " +
                            db::ParametroBusca("ncm", kLarguraCodigoNcm) + " order by prn_ncm asc";
    q = ctx.Ler(sql.c_str(),
                {{"primeiro", primeiro}, {"salto", salto}, {"ncm", db::Value(db::TextoIgual(aparado, kLarguraCodigoNcm))}});
  } else {
    const std::string palavra =
        QString::fromStdString(core::RemoverAcentos(db::TextoBusca(texto, kLarguraDescricaoNcm).toStdString())).toLower().toStdString();
    const std::string sql = "select first (:primeiro) skip (:salto) prn_ncm, prn_descricao from produto_ncm "
                            "where (lower(prn_descricao collate unicode_ci_ai) like " +
                            db::ParametroBusca("padrao", kLarguraDescricaoNcm) + ") order by prn_ncm asc";
    // "%" and "_" typed by the operator stay wildcards of the pattern.
    q = ctx.Ler(sql.c_str(), {{"primeiro", primeiro}, {"salto", salto}, {"padrao", db::Value("%" + palavra + "%")}});
  }
  std::vector<TNcm> r;
  for (q->First(); !q->Eof(); q->Next()) r.push_back({sale::Texto(*q, "prn_ncm"), sale::Texto(*q, "prn_descricao")});
  return r;
}

}  // namespace kv::nfce

#include "fiscal/nfce/busca_ncm.h"

#include "core/formatacao.h"
#include "core/validacao.h"
#include "sale/consulta_cadastro.h"

namespace kv::nfce {

std::vector<TNcm> BuscarPaginaNcm(sale::ContextoVenda& ctx, int pular, int quantidade, const QString& texto) {
  const db::Value primeiro(quantidade), salto(pular);
  std::unique_ptr<db::Query> q;
  const QString aparado = texto.trimmed();
  if (aparado.isEmpty()) {
    q = ctx.Ler("select first (:primeiro) skip (:salto) prn_ncm, prn_descricao from produto_ncm order by prn_ncm asc",
                {{"primeiro", primeiro}, {"salto", salto}});
  } else if (core::ContemSomenteDigitos(aparado.toStdString())) {
    q = ctx.Ler("select first (:primeiro) skip (:salto) prn_ncm, prn_descricao from produto_ncm where prn_ncm = :ncm "
                "order by prn_ncm asc",
                {{"primeiro", primeiro}, {"salto", salto}, {"ncm", db::Value(aparado)}});
  } else {
    const std::string palavra = QString::fromStdString(core::RemoverAcentos(texto.toStdString())).toLower().toStdString();
    q = ctx.Ler("select first (:primeiro) skip (:salto) prn_ncm, prn_descricao from produto_ncm "
                "where (lower(prn_descricao collate unicode_ci_ai) like :padrao escape '\\') order by prn_ncm asc",
                {{"primeiro", primeiro}, {"salto", salto}, {"padrao", db::Value(sale::PadraoContem(palavra))}});
  }
  std::vector<TNcm> r;
  for (q->First(); !q->Eof(); q->Next()) r.push_back({sale::Texto(*q, "prn_ncm"), sale::Texto(*q, "prn_descricao")});
  return r;
}

}  // namespace kv::nfce

#include "sale/vendedores.h"

#include "core/formatacao.h"
#include "core/db/texto_busca.h"

namespace kv::sale {

std::vector<TVendedorEncontrado> ListarVendedores(ContextoVenda& ctx, const QString& texto, int inicio, int quantidade) {
  std::string sql = "select first " + std::to_string(quantidade) + " skip " + std::to_string(inicio) +
                    " usu.usu_nome, usu.usu_email, usu.usu_idpk, usu.usu_imagem_perfil from usuario usu "
                    // Each seller once: joined to the links, a user with two link rows to the company would
                    // be listed twice.
                    "where exists (select 1 from usuario_empresa ue where ue.use_usuario_idpk = usu.usu_idpk and "
                    "ue.use_empresa_idpk = :empresa)";
  // Cut to the name's width: a longer text, or the pattern of one as wide, would make the engine refuse
  // the statement.
  constexpr int kLargura = 60;
  // Only the emptiness test is trimmed: blanks typed around the name are part of what is looked for.
  const bool porNome = !texto.trimmed().isEmpty();
  const QString t = db::TextoBusca(texto, kLargura);
  if (porNome) sql += " and lower(usu.usu_nome collate unicode_ci_ai) like " + db::ParametroBusca("nome", kLargura);
  sql += " order by usu.usu_nome, usu.usu_idpk";
  db::Query q(*ctx.Leitura);
  q.SetSQL(sql);
  q.ParamByName("empresa").SetValue(IdOuNulo(ctx.Sessao.EmpresaAbertaIdpk));
  if (porNome)
    // The operator's own % and _ are wildcards of the name search.
    q.ParamByName("nome").SetValue(
        "%" + QString::fromStdString(core::RemoverAcentos(t.toStdString())).toLower().toStdString() + "%");
  q.Run();
  std::vector<TVendedorEncontrado> out;
  for (q.First(); !q.Eof(); q.Next())
    out.push_back({Texto(q, "usu_idpk").trimmed(), Texto(q, "usu_nome"), Texto(q, "usu_email"), Texto(q, "usu_imagem_perfil")});
  return out;
}

bool AtualizarVendedorVenda(ContextoVenda& ctx, TVenda& venda, const QString& vendedorIdpk, const QString& vendedorNome) {
  if (vendedorIdpk.trimmed().isEmpty() || venda.VendaIdpk.trimmed().isEmpty()) return false;
  ctx.ExecInTransaction([&] {
    ctx.Escrever("update venda set ven_vendedor_idpk = :ven_vendedor_idpk, ven_vendedor_nome = :ven_vendedor_nome "
                 "where ven_idpk = :ven_idpk",
                 {{"ven_vendedor_idpk", IdOuNulo(vendedorIdpk)},
                  {"ven_vendedor_nome", db::Value(vendedorNome)},
                  {"ven_idpk", IdOuNulo(venda.VendaIdpk)}});
  }, true);
  venda.VendedorIdpk = vendedorIdpk;
  venda.VendedorNome = vendedorNome;
  return true;
}

}  // namespace kv::sale

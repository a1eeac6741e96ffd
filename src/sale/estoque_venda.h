// The local stock a sale moves, in product units (a package line times its multiplier, kit parts
// included), for the products whose stock is kept (pro_controlar_estoque = 1). Only stock rows the
// server sent are changed: a row made here under a local id was never replaced by the server's row of
// the product, which then came twice in every lookup. The server posts the same movements when the sale
// goes up, and the stock it sends afterwards replaces these figures.
#pragma once

namespace kv::sale {

// Finishing a sale takes its live lines out of stock (parameter :venda).
inline constexpr const char* kSqlBaixarEstoqueVenda =
    "merge into produto_estoque pre using (select vei.vei_produto_idpk as produto, "
    "sum(vei.vei_quantidade * coalesce(vei.vei_pacote_barra_multiplicador, 1)) as qtde from venda_itens vei "
    "join produto pro on pro.pro_idpk = vei.vei_produto_idpk and pro.pro_controlar_estoque = 1 "
    "where vei.vei_venda_idpk = :venda and vei.situacao = 'A' group by vei.vei_produto_idpk) s "
    "on pre.pre_produto_idpk = s.produto "
    "when matched then update set pre_estoque_disponivel = pre.pre_estoque_disponivel - s.qtde, "
    "pre_estoque_atual = pre.pre_estoque_atual - s.qtde";

// Cancelling a finished sale gives back what finishing took (parameter :venda). Run before the sale is
// marked cancelled, in the same transaction: it gives back only while the sale still reads as finished
// (with its finishing date), so a sale cancelled twice, or one never finished, gives nothing.
inline constexpr const char* kSqlDevolverEstoqueVenda =
    "merge into produto_estoque pre using (select vei.vei_produto_idpk as produto, "
    "sum(vei.vei_quantidade * coalesce(vei.vei_pacote_barra_multiplicador, 1)) as qtde from venda_itens vei "
    "join venda ven on ven.ven_idpk = vei.vei_venda_idpk and ven.ven_status = 'Finalizada' "
    "and ven.ven_data_venda is not null "
    "join produto pro on pro.pro_idpk = vei.vei_produto_idpk and pro.pro_controlar_estoque = 1 "
    "where vei.vei_venda_idpk = :venda and vei.situacao = 'A' group by vei.vei_produto_idpk) s "
    "on pre.pre_produto_idpk = s.produto "
    "when matched then update set pre_estoque_disponivel = pre.pre_estoque_disponivel + s.qtde, "
    "pre_estoque_atual = pre.pre_estoque_atual + s.qtde";

}  // namespace kv::sale

#include "sale/grade_produtos.h"

#include "core/formato_br.h"

namespace kv::sale {

namespace {

QString Txt(db::Query& q, const char* campo) {
  const db::Field& f = q.FieldByName(campo);
  return f.IsNull() ? QString() : QString::fromStdString(f.AsString());
}

std::optional<int> IntOuNada(db::Query& q, const char* campo) {
  const db::Field* f = q.FindField(campo);
  if (!f || f->IsNull()) return std::nullopt;
  return f->AsInteger();
}

double Num(db::Query& q, const char* campo) {
  const db::Field* f = q.FindField(campo);
  return f && !f->IsNull() ? f->AsFloat() : 0;
}

}  // namespace

double PrecoTile(const TPrecoTile& p) {
  const double base = p.ProPrecoVenda;
  double preco = 0;
  if (p.Pacote && p.PcbTipoPreco) {
    const double v = base * p.PcbMultiplicador;
    switch (*p.PcbTipoPreco) {
      case 1: preco = v; break;
      case 2: preco = v + v * p.PcbValor / 100; break;
      case 3: preco = v - v * p.PcbValor / 100; break;
      case 4: preco = p.PcbValor; break;
      default: break;
    }
  }
  if (preco == 0) preco = base;
  if (p.ComTabela) {
    if (!p.TpeTipoPreco) {
      preco = p.TapTipoVariacao == 1 ? preco + preco * p.TapPercentual / 100 : preco - preco * p.TapPercentual / 100;
    } else {
      switch (*p.TpeTipoPreco) {
        case 1: preco = p.TpePreco; break;
        case 2: preco = base; break;
        case 3: preco = preco + preco * p.TpePreco / 100; break;
        case 4: preco = preco - preco * p.TpePreco / 100; break;
        case 5: preco = preco + p.TpePreco; break;
        case 6: preco = preco - p.TpePreco; break;
        default: break;
      }
    }
  }
  return preco;
}

std::vector<TTileProduto> BuscarProdutosCardsCategorias(ContextoVenda& ctx, int pular, int primeiro,
                                                        const TConsultaTiles& c) {
  std::vector<TTileProduto> tiles;
  try {
    const bool comTabela = !c.TabelaPrecoIdpk.isEmpty();
    const bool pacotes = c.SincronizarPacotes == QStringLiteral("0");
    const char* preco = c.ExibirPrecoZero ? "" : " and (pro_preco_venda > 0) ";
    std::string categoria;
    if (c.Categoria == kCategoriaFavoritos) categoria = " and (pro_favorito = 1) ";
    else if (!c.Categoria.isEmpty() && c.Categoria != kCategoriaTodos) categoria = " and (pro_produto_categoria_idpk = :categoria) ";
    const std::string onde = std::string(" WHERE (pro.pro_empresa_idpk = :empresa) AND (pro_inativo = 1) ") + preco + categoria;
    const std::string foto =
        " LEFT OUTER JOIN produto_foto prf ON prf.prf_produto_idpk = pro.pro_idpk AND prf.prf_foto_principal = 1 ";
    const std::string tabelaProduto =
        comTabela ? ", tpe.tpe_tipo_preco, tpe.tpe_preco, tap.tap_tipo_variacao, tap.tap_percentual" : "";
    std::string s = "SELECT prf.prf_foto_path, pro.pro_idpk, pro.pro_descricao, pro.pro_preco_venda, "
                    "pro.pro_usa_balanca, pro.pro_descricao AS nome_produto" + tabelaProduto +
                    ", 0 AS pcb_tipo_preco, 0.0 AS pcb_valor, 1.0 AS pcb_multiplicador, CAST(NULL AS INTEGER) AS "
                    "pcb_idpk, 0 AS ordem_pacote FROM produto pro ";
    if (comTabela)
      s += "LEFT OUTER JOIN tabela_preco_excecao tpe ON tpe.tpe_produto_idpk = pro.pro_idpk AND "
           "tpe.tpe_produto_pacote_barra_idpk IS NULL AND tpe.tpe_tabela_preco_idpk = :tabela "
           "LEFT OUTER JOIN tabela_preco tap ON tap.tap_idpk = :tabela ";
    s += foto + onde;
    if (pacotes) {
      s += " UNION ALL SELECT prf.prf_foto_path, pro.pro_idpk, pro.pro_descricao, pro.pro_preco_venda, "
           "pro.pro_usa_balanca, TRIM(pro.pro_descricao || ' ' || COALESCE(pcb.pcb_descricao, '')) AS nome_produto" +
           tabelaProduto +
           ", pcb.pcb_tipo_preco, pcb.pcb_valor, pcb.pcb_multiplicador, pcb.pcb_idpk, 1 AS ordem_pacote FROM produto "
           "pro INNER JOIN produto_pacote_barra pcb ON pcb.pcb_produto_idpk = pro.pro_idpk ";
      if (comTabela)
        s += "LEFT JOIN tabela_preco_excecao tpe ON tpe.tpe_produto_pacote_barra_idpk = pcb.pcb_idpk AND "
             "tpe.tpe_produto_idpk = pro.pro_idpk AND tpe.tpe_tabela_preco_idpk = :tabela "
             "LEFT OUTER JOIN tabela_preco tap ON tap.tap_idpk = :tabela ";
      s += foto + onde;
    }
    const std::string sql = "SELECT FIRST " + std::to_string(std::max(0, primeiro)) + " SKIP " +
                            std::to_string(std::max(0, pular)) + " * FROM (\n" + s +
                            "\n) ORDER BY pro_descricao ASC, pro_idpk ASC, ordem_pacote ASC, pcb_idpk ASC";
    auto q = std::make_unique<db::Query>(*ctx.Leitura);
    q->SetSQL(sql);
    if (auto* p = q->FindParam("empresa")) p->SetValue(IdOuNulo(c.EmpresaIdpk));
    if (auto* p = q->FindParam("categoria")) p->SetValue(IdOuNulo(c.Categoria));
    if (auto* p = q->FindParam("tabela")) p->SetValue(IdOuNulo(c.TabelaPrecoIdpk));
    q->Open();
    for (q->First(); !q->Eof(); q->Next()) {
      TTileProduto t;
      t.ProdutoIdpk = Txt(*q, "pro_idpk");
      t.NomeProduto = Txt(*q, "nome_produto");
      t.ProdutoPacoteBarraIdpk = Txt(*q, "pcb_idpk");
      t.FotoPath = Txt(*q, "prf_foto_path");
      t.UsaBalanca = q->FieldByName("pro_usa_balanca").AsInteger() == 1 && t.ProdutoPacoteBarraIdpk.isEmpty();
      TPrecoTile p;
      p.ProPrecoVenda = Num(*q, "pro_preco_venda");
      p.Pacote = !t.ProdutoPacoteBarraIdpk.isEmpty();
      p.PcbTipoPreco = IntOuNada(*q, "pcb_tipo_preco");
      p.PcbValor = Num(*q, "pcb_valor");
      p.PcbMultiplicador = Num(*q, "pcb_multiplicador");
      p.ComTabela = comTabela;
      if (comTabela) {
        p.TpeTipoPreco = IntOuNada(*q, "tpe_tipo_preco");
        p.TpePreco = Num(*q, "tpe_preco");
        p.TapTipoVariacao = q->FieldByName("tap_tipo_variacao").IsNull() ? 0 : q->FieldByName("tap_tipo_variacao").AsInteger();
        p.TapPercentual = Num(*q, "tap_percentual");
      }
      t.PrecoVenda = PrecoTile(p);
      tiles.push_back(std::move(t));
    }
  } catch (const std::exception& e) {
    ctx.Registrar(e, "BuscarProdutosCardsCategorias", "venda.pdv");
    tiles.clear();
  }
  return tiles;
}

QString TextoPrecoTile(double valor) {
  return QString::fromStdString(core::FormatFloat("R$###,###,##0.00", valor));
}

}  // namespace kv::sale

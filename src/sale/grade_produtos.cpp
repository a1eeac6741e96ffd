/*
 * Builds one page of priced product tiles in two steps. The first query reads the products from
 * the start of the list up to the page's end, and its rows are grouped by product together with
 * the number of package tiles that follow. A second walk numbers the tiles across products, passes
 * over those before the page and reads package rows only where the page needs them. Product and
 * package tiles both take their price from PrecoTile.
 */
#include "sale/grade_produtos.h"

#include "core/db/update_db.h"
#include "core/formato_br.h"

#include <QStringList>

#include <algorithm>
#include <memory>

namespace kv::sale {

namespace {

QString Txt(db::Query& q, const char* campo) {
  const db::Field& f = q.FieldByName(campo);
  return f.IsNull() ? QString() : QString::fromStdString(f.AsString());
}

// A column left out of the select and a NULL both read as nothing. PrecoTile relies on that being
// distinct from a stored 0, which counts as an exception type and so switches off the table's
// percentage.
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

// The package price comes first, then the price table works on that result. Base 10, multiplier 6,
// package type 3 and value 5 give 60 - 3 = 57; a table with variation 1 and 10 percent then gives
// 62.70. An exception of type 1 replaces the price and type 2 goes back to the base of 10, so both
// drop the package calculation.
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
  // Reached with 0 by a plain product, a package without a known type, and a package whose own
  // price came to 0: all of them start from the product's price.
  if (preco == 0) preco = base;
  if (p.ComTabela) {
    // The table's general percentage applies only without an exception. A table row that was not
    // found reads as variation 0 and 0 percent, which leaves the price unchanged.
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

namespace {

// A product of the walk: its own tiles (one per row the photo and price-exception joins give it),
// and how many package tiles follow them.
struct LinhaProduto {
  TTileProduto tile;
  QString descricao;
  bool descricaoNula = false;
  // Holds only what all rows of the product share; the price exception goes into a copy for each
  // row.
  TPrecoTile preco;
  std::vector<TTileProduto> tiles;  // its own rows
  QStringList fotos;                // its principal photos
  int linhasPacotes = 0;            // package rows (a second price exception repeats one)
  int qtdeFotos = 1;                // principal photos: each repeats every package row
};

// Firebird's TRIM: blanks only.
QString SemBrancos(const QString& s) {
  // QString::trimmed would also strip tabs and line breaks. A text of blanks alone ends with b ==
  // e and gives an empty string.
  qsizetype b = 0, e = s.size();
  while (b < e && s[b] == QLatin1Char(' ')) ++b;
  while (e > b && s[e - 1] == QLatin1Char(' ')) --e;
  return s.mid(b, e - b);
}

}  // namespace

// The products are walked in the order of their index (company, description, id), so a page reads
// the rows up to its end and sorts nothing, whatever the catalogue's size; the package tiles are read
// only for the products on the page.
std::vector<TTileProduto> BuscarProdutosCardsCategorias(ContextoVenda& ctx, int pular, int primeiro,
                                                        const TConsultaTiles& c, std::vector<std::string>* planos) {
  std::vector<TTileProduto> tiles;
  pular = std::max(0, pular);
  primeiro = std::max(0, primeiro);
  if (primeiro == 0) return tiles;
  try {
    const bool comTabela = !c.TabelaPrecoIdpk.isEmpty();
    const bool pacotes = c.SincronizarPacotes == QStringLiteral("0");
    // The page's products alone, walked in the index's order (a join in the same select would make
    // the engine sort the whole catalogue), then their photo and price exception.
    std::string produtos = "SELECT FIRST :quantos p.pro_idpk, p.pro_descricao, p.pro_preco_venda, p.pro_usa_balanca "
                           "FROM produto p WHERE (p.pro_empresa_idpk = :empresa) AND (p.pro_inativo = 1) ";
    if (!c.ExibirPrecoZero) produtos += "AND (p.pro_preco_venda > 0) ";
    if (c.Categoria == kCategoriaFavoritos) produtos += "AND (p.pro_favorito = 1) ";
    else if (!c.Categoria.isEmpty() && c.Categoria != kCategoriaTodos) produtos += "AND (p.pro_produto_categoria_idpk = :categoria) ";
    produtos += "ORDER BY p.pro_descricao ASC, p.pro_idpk ASC";
    std::string s = "SELECT prf.prf_foto_path, pro.pro_idpk, pro.pro_descricao, pro.pro_preco_venda, pro.pro_usa_balanca";
    if (comTabela) s += ", tpe.tpe_tipo_preco, tpe.tpe_preco, tap.tap_tipo_variacao, tap.tap_percentual";
    if (pacotes) {
      // This count must use the same join and filter as the package query further down. The walk
      // uses it to number tiles without reading the packages, so a difference would shift every
      // later position.
      s += ", (SELECT COUNT(*) FROM produto_pacote_barra pcb ";
      if (comTabela)
        s += "LEFT JOIN tabela_preco_excecao tpe ON tpe.tpe_produto_pacote_barra_idpk = pcb.pcb_idpk AND "
             "tpe.tpe_produto_idpk = pcb.pcb_produto_idpk AND tpe.tpe_tabela_preco_idpk = :tabela ";
      s += "WHERE pcb.pcb_produto_idpk = pro.pro_idpk) AS qtde_pacotes, (SELECT COUNT(*) FROM produto_foto f "
           "WHERE f.prf_produto_idpk = pro.pro_idpk AND f.prf_foto_principal = 1) AS qtde_fotos";
    }
    s += " FROM (" + produtos + ") pro ";
    if (comTabela)
      s += "LEFT OUTER JOIN tabela_preco_excecao tpe ON tpe.tpe_produto_idpk = pro.pro_idpk AND "
           "tpe.tpe_produto_pacote_barra_idpk IS NULL AND tpe.tpe_tabela_preco_idpk = :tabela "
           "LEFT OUTER JOIN tabela_preco tap ON tap.tap_idpk = :tabela ";
    // The order is stated again because a join need not keep the order of the inner select. The
    // grouping below compares each row only with the last product, so a product's rows must be
    // adjacent.
    s += "LEFT OUTER JOIN produto_foto prf ON prf.prf_produto_idpk = pro.pro_idpk AND prf.prf_foto_principal = 1 "
         "ORDER BY pro.pro_descricao ASC, pro.pro_idpk ASC";

    // Every product gives at least one tile: the page's end lies within its first pular + primeiro
    // products.
    std::vector<LinhaProduto> lista;
    {
      db::Query q(*ctx.Leitura);
      q.SetSQL(s);
      q.ParamByName("quantos").SetValue(pular + primeiro);
      q.ParamByName("empresa").SetValue(IdOuNulo(c.EmpresaIdpk));
      // The two optional parameters exist only when their clause was added to the SQL, hence
      // FindParam.
      if (auto* p = q.FindParam("categoria")) p->SetValue(IdOuNulo(c.Categoria));
      if (auto* p = q.FindParam("tabela")) p->SetValue(IdOuNulo(c.TabelaPrecoIdpk));
      if (planos) planos->push_back(db::StatementPlan(*q.GetConnection(), q.SQL()));
      q.Open();
      for (q.First(); !q.Eof(); q.Next()) {
        // Every row is a tile: a second principal photo or a second price exception repeats the
        // product's tile.
        const QString id = Txt(q, "pro_idpk");
        if (lista.empty() || lista.back().tile.ProdutoIdpk != id) {
          LinhaProduto l;
          l.tile.ProdutoIdpk = id;
          l.descricaoNula = q.FieldByName("pro_descricao").IsNull();
          l.descricao = Txt(q, "pro_descricao");
          l.tile.NomeProduto = l.descricao;
          l.tile.FotoPath = Txt(q, "prf_foto_path");
          l.tile.UsaBalanca = q.FieldByName("pro_usa_balanca").AsInteger() == 1;
          l.preco.ProPrecoVenda = Num(q, "pro_preco_venda");
          l.preco.ComTabela = comTabela;
          if (comTabela) {
            l.preco.TapTipoVariacao = IntOuNada(q, "tap_tipo_variacao").value_or(0);
            l.preco.TapPercentual = Num(q, "tap_percentual");
          }
          l.linhasPacotes = pacotes ? q.FieldByName("qtde_pacotes").AsInteger() : 0;
          // Without a principal photo the count is 0, yet each package still shows one tile.
          l.qtdeFotos = pacotes ? std::max(1, q.FieldByName("qtde_fotos").AsInteger()) : 1;
          lista.push_back(std::move(l));
        }
        LinhaProduto& l = lista.back();
        TTileProduto t = l.tile;
        t.FotoPath = Txt(q, "prf_foto_path");
        TPrecoTile p = l.preco;
        if (comTabela) {
          p.TpeTipoPreco = IntOuNada(q, "tpe_tipo_preco");
          p.TpePreco = Num(q, "tpe_preco");
        }
        t.PrecoVenda = PrecoTile(p);
        l.tiles.push_back(std::move(t));
        if (!l.fotos.contains(Txt(q, "prf_foto_path"))) l.fotos.push_back(Txt(q, "prf_foto_path"));
      }
    }

    std::unique_ptr<db::Query> pcb;
    int posicao = 0;
    const int fim = pular + primeiro;
    for (const LinhaProduto& l : lista) {
      if (posicao >= fim) break;
      // Positions count tiles, not products. With pular 10 and primeiro 5, take a product starting
      // at position 4 with 2 own tiles, 3 package rows and 2 photos: it has 8 tiles, and 4 + 8 is
      // past 10, so it is walked. Its own tiles take 4 and 5, the packages 6 to 11, and only the
      // last package's two tiles, 10 and 11, enter the page. The next product starts at 12.
      const int tilesProduto = static_cast<int>(l.tiles.size()) + l.linhasPacotes * l.qtdeFotos;
      if (posicao + tilesProduto <= pular) {
        posicao += tilesProduto;
        continue;
      }
      for (const TTileProduto& t : l.tiles) {
        if (posicao >= fim) break;
        if (posicao++ >= pular) tiles.push_back(t);
      }
      if (l.linhasPacotes == 0 || posicao >= fim) continue;
      // Created at the first product whose packages are needed, then reused with a new :produto; a
      // page that needs no packages never runs it.
      if (!pcb) {
        pcb = std::make_unique<db::Query>(*ctx.Leitura);
        std::string sp = "SELECT pcb.pcb_idpk, pcb.pcb_descricao, pcb.pcb_tipo_preco, pcb.pcb_valor, pcb.pcb_multiplicador";
        if (comTabela) sp += ", tpe.tpe_tipo_preco, tpe.tpe_preco";
        sp += " FROM produto_pacote_barra pcb ";
        if (comTabela)
          sp += "LEFT JOIN tabela_preco_excecao tpe ON tpe.tpe_produto_pacote_barra_idpk = pcb.pcb_idpk AND "
                "tpe.tpe_produto_idpk = pcb.pcb_produto_idpk AND tpe.tpe_tabela_preco_idpk = :tabela ";
        sp += "WHERE pcb.pcb_produto_idpk = :produto ORDER BY pcb.pcb_idpk ASC";
        pcb->SetSQL(sp);
        if (planos) planos->push_back(db::StatementPlan(*pcb->GetConnection(), pcb->SQL()));
      }
      pcb->ParamByName("produto").SetValue(IdOuNulo(l.tile.ProdutoIdpk));
      if (auto* p = pcb->FindParam("tabela")) p->SetValue(IdOuNulo(c.TabelaPrecoIdpk));
      pcb->Open();
      for (pcb->First(); !pcb->Eof() && posicao < fim; pcb->Next()) {
        TTileProduto t = l.tile;
        t.ProdutoPacoteBarraIdpk = Txt(*pcb, "pcb_idpk");
        t.UsaBalanca = false;
        // A product with a NULL description leaves the package's name empty too, as joining text
        // to NULL does in SQL.
        t.NomeProduto = l.descricaoNula ? QString() : SemBrancos(l.descricao + QLatin1Char(' ') + Txt(*pcb, "pcb_descricao"));
        // The copy brings the product's price and the table's percentage but no exception, since
        // those were set on row copies. A package therefore follows its own exception, never the
        // product's.
        TPrecoTile p = l.preco;
        p.Pacote = true;
        p.PcbTipoPreco = IntOuNada(*pcb, "pcb_tipo_preco");
        p.PcbValor = Num(*pcb, "pcb_valor");
        p.PcbMultiplicador = Num(*pcb, "pcb_multiplicador");
        if (comTabela) {
          p.TpeTipoPreco = IntOuNada(*pcb, "tpe_tipo_preco");
          p.TpePreco = Num(*pcb, "tpe_preco");
        }
        t.PrecoVenda = PrecoTile(p);
        // One tile per principal photo of the product, as for its own tiles.
        for (int f = 0; f < l.qtdeFotos && posicao < fim; ++f) {
          if (posicao++ < pular) continue;
          TTileProduto r = t;
          // The list holds distinct paths, so it can be shorter than qtdeFotos when two principal
          // photos share one; the remainder keeps the index in range.
          if (!l.fotos.isEmpty()) r.FotoPath = l.fotos[f % l.fotos.size()];
          tiles.push_back(std::move(r));
        }
      }
      pcb->Close();
    }
  } catch (const std::exception& e) {
    ctx.Registrar(e, "BuscarProdutosCardsCategorias", "venda.pdv");
    // Tiles gathered before the failure are dropped, so the caller gets no partial page.
    tiles.clear();
  }
  return tiles;
}

QString TextoPrecoTile(double valor) {
  return QString::fromStdString(core::FormatFloat("R$###,###,##0.00", valor));
}

}  // namespace kv::sale

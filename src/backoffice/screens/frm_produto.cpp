/*
 * Lists products page by page under a filter panel and five clickable totals by product type. The
 * panel turns its combos into stored values and back, and the list screen reads those values for
 * its query, its chips and the highlighted total. A listing runs in two steps: a read that works
 * on a copy of the query and touches no widget, then a filling that updates the totals and adds
 * one card per row. A tap on a total writes the type into the panel first and then starts a new
 * listing, so both ways of choosing a type share one state.
 */
#include "backoffice/screens/frm_produto.h"

#include <cmath>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "cash/screens/widgets_caixa.h"
#include "core/formato_br.h"
#include "core/imagens.h"
#include "sale/screens/telas_cadastro.h"
#include "shell/screens/frm_background.h"
#include "shell/screens/icons.h"
#include "shell/screens/util_telas.h"

namespace kv::backoffice {

namespace {

constexpr const char* kUnidadeFrmProduto = "frame.produto";
const char* const kChavesTipo[5] = {"simples", "kits", "fabricado", "com_adicional", "todos"};
const char* const kNomesTipo[5] = {"Simples", "Kits", "Fabricado", "Com adicional", "Todos"};
const char* const kTotalizadores[5] = {"rcTotalizadorSimples", "rcTotalizadorKits", "rcTotalizadorFabricado",
                                       "rcTotalizadorComAdicional", "rcTotalizadorTodos"};

}  // namespace

TFrmFiltroProduto::TFrmFiltroProduto(QWidget* owner, sale::ContextoVenda& ctx)
    : TFrmFiltroValores(owner, QStringLiteral("TFrmFiltroProduto")), ctx_(ctx) {
  // Each combo has its remove icon, shown while it filters (the ordering's whenever one is chosen);
  // its tap puts only that combo back to its first entry.
  const auto combo = [this](const QString& rotulo, const QStringList& itens, const char* icone, QPushButton*& remover,
                            void (TFrmFiltroProduto::*mudanca)(), void (TFrmFiltroProduto::*toque)()) {
    auto* c = new QComboBox(this);
    c->addItems(itens);
    remover = AdicionarComboRemovivel(rotulo, c, icone, 0, 0, false);
    // Connected only after the entries are in and the remove button exists, so the handler never
    // meets an unset button. The index change made by filling the combo therefore goes unheard,
    // which is why the constructor calls each handler once itself.
    connect(c, &QComboBox::currentIndexChanged, this, mudanca);
    connect(remover, &QPushButton::clicked, this, toque);
    return c;
  };
  cbbOrdenacao = combo(QStringLiteral("Ordenação"), {QStringLiteral("Nome do Produto"), QStringLiteral("Código do produto"),
                                                     QStringLiteral("Código de barras"), QStringLiteral("Estoque"),
                                                     QStringLiteral("Maior preço"), QStringLiteral("Menor preço")},
                       "svgRemOrdenacao", svgRemOrdenacao, &TFrmFiltroProduto::cbbOrdenacaoChange,
                       &TFrmFiltroProduto::svgRemOrdenacaoTap);
  cbbStatus = combo(QStringLiteral("Status"), {QStringLiteral("Todos"), QStringLiteral("Ativos"), QStringLiteral("Inativos")},
                    "svgRemStatus", svgRemStatus, &TFrmFiltroProduto::cbbStatusChange, &TFrmFiltroProduto::svgRemStatusTap);
  cbbFavoritos = combo(QStringLiteral("Favoritos"), {QStringLiteral("Todos"), QStringLiteral("Sim"), QStringLiteral("Não")},
                       "svgRemFavoritos", svgRemFavoritos, &TFrmFiltroProduto::cbbFavoritosChange,
                       &TFrmFiltroProduto::svgRemFavoritosTap);
  cbbCategoria = combo(QStringLiteral("Categoria"), {}, "SkSvg1", SkSvg1, &TFrmFiltroProduto::cbbCategoriaChange,
                       &TFrmFiltroProduto::SkSvg1Tap);
  cbbTipoTrib = combo(QStringLiteral("Tipo Tributável"), {QStringLiteral("Todos"), QStringLiteral("Mercadoria para Revenda"),
                                                          QStringLiteral("Produto Acabado"), QStringLiteral("Subproduto"),
                                                          QStringLiteral("Serviços")},
                      "svgRemTipoTrib", svgRemTipoTrib, &TFrmFiltroProduto::cbbTipoTribChange,
                      &TFrmFiltroProduto::svgRemTipoTribTap);
  cbbTipo = combo(QStringLiteral("Tipo do Produto"), {QStringLiteral("Todos"), QStringLiteral("Simples"), QStringLiteral("Kits"),
                                                      QStringLiteral("Fabricado"), QStringLiteral("Com adicional")},
                  "svgRemTipo", svgRemTipo, &TFrmFiltroProduto::cbbTipoChange, &TFrmFiltroProduto::svgRemTipoTap);
  for (auto mudanca : {&TFrmFiltroProduto::cbbOrdenacaoChange, &TFrmFiltroProduto::cbbStatusChange,
                       &TFrmFiltroProduto::cbbFavoritosChange, &TFrmFiltroProduto::cbbCategoriaChange,
                       &TFrmFiltroProduto::cbbTipoTribChange, &TFrmFiltroProduto::cbbTipoChange})
    (this->*mudanca)();
  // The categories must be in the combo before saved values are shown: Mostrar looks the category
  // up by its id, and in an empty combo it would not be found.
  CarregarCategorias();
  Carregar();
}

// The ordering's icon shows whenever an ordering is chosen; the others' while their combo filters.
void TFrmFiltroProduto::cbbOrdenacaoChange() { MostrarIconeRemover(svgRemOrdenacao, cbbOrdenacao->currentIndex() >= 0); }
void TFrmFiltroProduto::cbbStatusChange() { MostrarIconeRemover(svgRemStatus, cbbStatus->currentIndex() > 0); }
void TFrmFiltroProduto::cbbFavoritosChange() { MostrarIconeRemover(svgRemFavoritos, cbbFavoritos->currentIndex() > 0); }
void TFrmFiltroProduto::cbbCategoriaChange() { MostrarIconeRemover(SkSvg1, cbbCategoria->currentIndex() > 0); }
void TFrmFiltroProduto::cbbTipoTribChange() { MostrarIconeRemover(svgRemTipoTrib, cbbTipoTrib->currentIndex() > 0); }
void TFrmFiltroProduto::cbbTipoChange() { MostrarIconeRemover(svgRemTipo, cbbTipo->currentIndex() > 0); }

void TFrmFiltroProduto::svgRemOrdenacaoTap() { cbbOrdenacao->setCurrentIndex(0); }
void TFrmFiltroProduto::svgRemStatusTap() { cbbStatus->setCurrentIndex(0); }
void TFrmFiltroProduto::svgRemFavoritosTap() { cbbFavoritos->setCurrentIndex(0); }
void TFrmFiltroProduto::SkSvg1Tap() { cbbCategoria->setCurrentIndex(0); }
void TFrmFiltroProduto::svgRemTipoTribTap() { cbbTipoTrib->setCurrentIndex(0); }
void TFrmFiltroProduto::svgRemTipoTap() { cbbTipo->setCurrentIndex(0); }

// Entry 0 is \"Todas\" and carries no data. Each other entry keeps the category's id in the
// default data role, its sequence in UserRole + 1 and its whole row as JSON text in UserRole + 2;
// LerControles, Mostrar and Salvaveis rely on these places. If the query fails, \"Todas\" stays as
// the one choice.
void TFrmFiltroProduto::CarregarCategorias() {
  cbbCategoria->clear();
  cbbCategoria->addItem(QStringLiteral("Todas"));
  try {
    for (const TCategoriaProduto& c : CategoriasProdutos(ctx_, ctx_.Sessao.EmpresaAbertaIdpk)) {
      cbbCategoria->addItem(c.Caminho, c.Idpk);
      cbbCategoria->setItemData(cbbCategoria->count() - 1, c.Sequencia, Qt::UserRole + 1);
      cbbCategoria->setItemData(cbbCategoria->count() - 1, QString::fromStdString(c.Registro), Qt::UserRole + 2);
    }
  } catch (const std::exception& e) {
    ctx_.Aviso(QStringLiteral("Não foi possível carregar as categorias."), "erro", 5);
    ctx_.Registrar(e, "CarregarCategorias", "frame.filtro.produto");
  }
}

// A combo with nothing selected has index -1, which is stored as 0, the first entry. The category
// is stored by id, name and sequence and not by index, since its place in the list can change
// between loads.
JsonValores TFrmFiltroProduto::LerControles() const {
  TFiltroProdutoValores f;
  f.Ordenacao = std::max(0, cbbOrdenacao->currentIndex());
  f.Status = std::max(0, cbbStatus->currentIndex());
  f.Favoritos = std::max(0, cbbFavoritos->currentIndex());
  f.TipoTrib = std::max(0, cbbTipoTrib->currentIndex());
  f.Tipo = std::max(0, cbbTipo->currentIndex());
  if (cbbCategoria->currentIndex() > 0) {
    f.CategoriaIdpk = cbbCategoria->currentData().toString();
    f.CategoriaNome = cbbCategoria->currentText();
    f.CategoriaSequencia = cbbCategoria->currentData(Qt::UserRole + 1).toString();
  }
  return f.ParaJson();
}

// Setting each index also fires the combo's change handler when the index differs, so the remove
// icons follow the values shown.
void TFrmFiltroProduto::Mostrar(const JsonValores& v) {
  const TFiltroProdutoValores f = TFiltroProdutoValores::DeJson(v);
  cbbOrdenacao->setCurrentIndex(f.Ordenacao);
  cbbStatus->setCurrentIndex(f.Status);
  cbbFavoritos->setCurrentIndex(f.Favoritos);
  cbbTipoTrib->setCurrentIndex(f.TipoTrib);
  cbbTipo->setCurrentIndex(f.Tipo);
  // A category that is gone selects "Todas".
  cbbCategoria->setCurrentIndex(f.CategoriaIdpk.isEmpty() ? 0 : std::max(0, cbbCategoria->findData(f.CategoriaIdpk)));
}

// The file's record of the conditions and the ordering as statement text (never read back: the
// values are).
std::string TFrmFiltroProduto::WhereSalvo(const JsonValores& v) const {
  const TFiltroProdutoValores f = TFiltroProdutoValores::DeJson(v);
  std::vector<std::string> partes;
  // The combo's index is itself the column's value, 1 for \"Ativos\" and 2 for \"Inativos\"; 0
  // adds no condition. Status 1 with Tipo 2 gives: (pro_inativo = 1) and (pro_tipo = 'K').
  if (f.Status == 1 || f.Status == 2) partes.push_back("(pro_inativo = " + std::to_string(f.Status) + ")");
  if (f.Favoritos == 1) partes.emplace_back("(pro_favorito = 1)");
  if (f.Favoritos == 2) partes.emplace_back("(pro_favorito = 0)");
  if (!f.CategoriaIdpk.isEmpty()) {
    // Single quotes are doubled because the sequence is placed inside a quoted literal. The
    // pattern matches by prefix, so a chosen sequence of 01 also takes in categories whose
    // sequence is 0102 or 0103.
    const std::string sequencia = QString(f.CategoriaSequencia).replace(QLatin1Char('\''), QStringLiteral("''")).toStdString();
    partes.push_back("(pro_produto_categoria_idpk in (select prc_idpk from produto_categoria where (prc_empresa_idpk = " +
                     std::to_string(InteiroOuZero(ctx_.Sessao.EmpresaAbertaIdpk)) + ") and (prc_sequencia like '" + sequencia +
                     "%')))");
  }
  static const char* trib[] = {nullptr, "00", "04", "05", "09"};
  if (f.TipoTrib >= 1 && f.TipoTrib <= 4) partes.push_back(std::string("(pro_produto_tipo_codigo = '") + trib[f.TipoTrib] + "')");
  static const char* tipos[] = {nullptr, "S", "K", "F", "A"};
  if (f.Tipo >= 1 && f.Tipo <= 4) partes.push_back(std::string("(pro_tipo = '") + tipos[f.Tipo] + "')");
  std::string r;
  for (const std::string& p : partes) r += (r.empty() ? "" : " and ") + p;
  return r;
}

std::string TFrmFiltroProduto::OrderBySalvo(const JsonValores& v) const {
  // In the order of the entries of cbbOrdenacao, so a change to one list needs the same change in
  // the other. Entry 4, \"Maior preço\", gives pro_preco_venda desc; an index outside 0 to 5 gives
  // an empty text.
  static const char* ordens[] = {"pro_descricao", "pro_codigo_interno", "pro_cod_barra",
                                 "pro_controlar_estoque desc, pre_estoque_atual desc", "pro_preco_venda desc", "pro_preco_venda"};
  const int o = TFiltroProdutoValores::DeJson(v).Ordenacao;
  return o >= 0 && o <= 5 ? ordens[o] : std::string();
}

JsonValores TFrmFiltroProduto::Salvaveis(const JsonValores& v) const {
  JsonValores r = v;
  // The chosen category is saved as a copy of its whole row.
  if (r.contains("cbbCategoria")) {
    const int i = cbbCategoria->findData(TFiltroProdutoValores::DeJson(v).CategoriaIdpk);
    const JsonValores linha =
        i > 0 ? JsonValores::parse(cbbCategoria->itemData(i, Qt::UserRole + 2).toString().toStdString(), nullptr, false) : JsonValores();
    if (linha.is_object()) r["cbbCategoria"] = linha;
  }
  return r;
}

JsonValores TFrmFiltroProduto::Padrao() const { return TFiltroProdutoValores().ParaJson(); }

void TFrmFiltroProduto::LoadFilterFilePath() {
  const std::optional<JsonValores> lido = LerArquivoFiltro(filtroFilePath);
  if (!lido) return TFrmFiltroValores::LoadFilterFilePath();
  // A saved file (even "{}") reads a number it lacks as 0 (the status "Todos"), not as the panel's start.
  JsonValores v = *lido;
  // Only the numeric values are filled in; a missing category is left missing.
  for (const char* k : {"cbbOrdenacao", "cbbStatus", "cbbFavoritos", "cbbTipoTrib", "cbbTipo"})
    if (!v.contains(k)) v[k] = 0;
  Aplicar(v);
}

void TFrmFiltroProduto::Open(const QByteArray& paramsJson) {
  Tipo = TipoDosParametros(paramsJson, Tipo);
  TFrmFiltroValores::Open(paramsJson);
}

// Moving the combo fires cbbTipoChange, which updates the remove icon, before AssembleSQL runs on
// the new type. The number is the combo's index, 0 to 4, not the index of the totals.
void TFrmFiltroProduto::DefinirTipo(int tipo) {
  cbbTipo->setCurrentIndex(tipo);
  AssembleSQL();
}

// Builds one row whose cells must line up with the titles made in the TFrmProduto constructor: the
// same widths, the same order, the same spacing of 6 and the same column names given to
// MarcarColuna. A width changed here has to be changed there too. The row works on its own copy in
// Dados, which AbrirFotosProduto reads later.
TFrmCardProduto::TFrmCardProduto(const TDadosProdutos& d, QWidget* parent) : QFrame(parent), Dados(d) {
  setObjectName(QStringLiteral("cardProduto"));
  setStyleSheet(QStringLiteral("#cardProduto{background:#FFFFFF;border-bottom:1px solid #E5E7EB;}"));
  // 50 high for a name of up to two lines; a longer name makes its row taller rather than being cut.
  setMinimumHeight(50);
  auto* h = new QHBoxLayout(this);
  h->setContentsMargins(6, 2, 6, 2);
  h->setSpacing(6);
  imgProduto = new QPushButton(this);
  imgProduto->setObjectName(QStringLiteral("imgProduto"));
  imgProduto->setFixedSize(46, 46);
  imgProduto->setFlat(true);
  imgProduto->setIcon(kv::shell::Icone(QStringLiteral("bo-foto"), QColor(0xA0, 0xA0, 0xA0)));
  imgProduto->setIconSize(QSize(30, 30));
  imgProduto->setEnabled(!d.Foto.trimmed().isEmpty());
  imgProduto->setToolTip(d.Foto.trimmed().isEmpty() ? QStringLiteral("Produto sem foto") : QStringLiteral("Ver fotos"));
  if (!d.Foto.trimmed().isEmpty()) {
    imgProduto->setProperty("Tag", d.ProdutoIdpk.toLongLong());
    // The cached 100 x 100 copy, or a download on a worker; a card gone meanwhile just lets it be.
    QPointer<QPushButton> foto(imgProduto);
    core::LoadProductPicturures(d.Foto.trimmed().toStdString(), [foto](const std::string& arquivo) {
      const QPixmap p(QString::fromStdString(arquivo));
      // False reports a file that Qt cannot read as an image, and the grey placeholder icon stays.
      // A button that is already gone still counts as success, since the file itself was good.
      if (p.isNull()) return false;
      if (foto) {
        foto->setIcon(QIcon(p));
        foto->setIconSize(QSize(42, 42));
        foto->setProperty("fotoCarregada", true);
      }
      return true;
    });
  }
  h->addWidget(imgProduto);
  kv::shell::MarcarColuna(imgProduto, "foto");
  txtCodigoInterno = RotuloColuna(d.CodigoInterno, 90, this);
  txtCodigoInterno->setObjectName(QStringLiteral("txtCodigoInterno"));
  kv::shell::MarcarColuna(txtCodigoInterno, "codigo");
  h->addWidget(txtCodigoInterno);
  txtEstoque = RotuloColuna(QString::fromStdString(core::FormatFloat("###,###,###,##0.00", d.EstoqueAtual)), 80, this,
                      Qt::AlignRight | Qt::AlignVCenter);
  h->addWidget(txtEstoque);
  kv::shell::MarcarColuna(txtEstoque, "estoque");
  txtCodigoBarra = RotuloColuna(d.CodigoBarras, 120, this);
  txtCodigoBarra->setObjectName(QStringLiteral("txtCodigoBarra"));
  kv::shell::MarcarColuna(txtCodigoBarra, "barras");
  h->addWidget(txtCodigoBarra);
  // The name takes what the other columns leave and breaks over as many lines as it needs: on one line
  // two products differing only at the end ("Arroz Branco Tipo 1 Ti…") read alike. Only past four
  // lines does it end in "…" (whole on hover).
  auto* nome = new kv::shell::TRotuloElidido(this, 4);
  nome->SetTextoCompleto(d.Nome);
  txtNomeProduto = nome;
  txtNomeProduto->setObjectName(QStringLiteral("txtNomeProduto"));
  // The name's own width is ignored by the layout, so a long name cannot push the fixed columns
  // out of line with their titles.
  txtNomeProduto->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  // Its lines at the row's width give the row its height, also inside a full page that scrolls.
  nome->SetAlturaPelaLargura(true);
  kv::shell::MarcarColuna(txtNomeProduto, "nome");
  h->addWidget(txtNomeProduto, 1);
  // The star and the type badge have no title in the header. They take their width from the
  // stretching name, so the price and the columns right of it stay under their titles.
  lyFavorito = new QLabel(QStringLiteral("★"), this);
  lyFavorito->setStyleSheet(QStringLiteral("color:#FAAD14;font-size:14pt;"));
  lyFavorito->setVisible(d.Favorito);
  h->addWidget(lyFavorito);
  // The type badge: the coloured box and its text.
  rcTipoProduto = new QFrame(this);
  rcTipoProduto->setObjectName(QStringLiteral("rcTipoProduto"));
  rcTipoProduto->setStyleSheet(QStringLiteral("#rcTipoProduto{background:%1;border-radius:6px;}")
                                   .arg(d.TipoProduto == QLatin1String("V") ? QStringLiteral("#1677FF") : QStringLiteral("#FA8C16")));
  auto* hb = new QHBoxLayout(rcTipoProduto);
  hb->setContentsMargins(6, 1, 6, 1);
  txtTipoProduto = new QLabel(rcTipoProduto);
  txtTipoProduto->setObjectName(QStringLiteral("txtTipoProduto"));
  // Only V and K have a badge text. For other types the label stays empty, and the box is hidden
  // by the test on that text below.
  if (d.TipoProduto == QLatin1String("V")) txtTipoProduto->setText(QStringLiteral("Variação"));
  if (d.TipoProduto == QLatin1String("K")) txtTipoProduto->setText(QStringLiteral("KIT"));
  txtTipoProduto->setStyleSheet(QStringLiteral("color:#FFFFFF;background:transparent;font-size:8pt;font-weight:bold;"));
  hb->addWidget(txtTipoProduto);
  rcTipoProduto->setVisible(!txtTipoProduto->text().isEmpty());
  h->addWidget(rcTipoProduto);
  // Rounded to four decimals before the two-decimal format, so a tiny floating-point error does
  // not decide the last digit: 12.34499999 becomes 12.345 first.
  txtPreco = RotuloColuna(QString::fromStdString(core::FormatFloat("R$###,###,##0.00", std::round(d.PrecoVenda * 10000.0) / 10000.0)),
                          100, this,
                    Qt::AlignRight | Qt::AlignVCenter);
  txtPreco->setStyleSheet(QStringLiteral("font-weight:bold;"));
  kv::shell::MarcarColuna(txtPreco, "preco");
  h->addWidget(txtPreco);
  txtUnidade = RotuloColuna(d.Unidade, 40, this, Qt::AlignCenter);
  txtUnidade->setObjectName(QStringLiteral("txtUnidade"));
  kv::shell::MarcarColuna(txtUnidade, "un");
  h->addWidget(txtUnidade);
  txtSku = RotuloColuna(d.Sku, 90, this);
  txtSku->setObjectName(QStringLiteral("txtSku"));
  kv::shell::MarcarColuna(txtSku, "sku");
  h->addWidget(txtSku);
}

// The base class is built before amb_ is moved into place, so *amb.Contexto is still valid when it
// is read. Contexto must not be null.
TFrmProduto::TFrmProduto(TAmbienteProdutos amb, QWidget* parent)
    : TFrmListaBase(*amb.Contexto,
                    {QStringLiteral("Produtos"), QStringLiteral("Buscar pelo nome ou código"),
                     QStringLiteral("nenhuma produto foi encontrada."), kUnidadeFrmProduto, "Listando produtos..."},
                    parent),
      amb_(std::move(amb)) {
  setObjectName(QStringLiteral("FrmProduto"));
  Rolagem()->setObjectName(QStringLiteral("vsProdutos"));
  // The button reads "Filtros" until the first listing; unfiltered listings then show "Filtro".
  FConfig.TextoFiltro = QStringLiteral("Filtro");
  // The header block 78 px high with its 25 px chip row, 48 without it.
  FConfig.CabecalhoFixo = true;
  btnEtiquetas = new QPushButton(kv::shell::Icone(QStringLiteral("menu-etiquetas")), QStringLiteral("Etiquetas"), Cartao());
  btnEtiquetas->setObjectName(QStringLiteral("btnBrancoCaixa"));
  btnEtiquetas->setMinimumHeight(44);
  BarraTopo()->addWidget(btnEtiquetas);
  connect(btnEtiquetas, &QPushButton::clicked, this, [this] { btnEtiquetasTap(); });
  auto* barra = new QWidget(Cartao());
  auto* ht = new QHBoxLayout(barra);
  ht->setContentsMargins(0, 0, 0, 0);
  ht->setSpacing(8);
  for (int i = 0; i < 5; ++i) {
    auto* b = new QPushButton(QString::fromUtf8(kNomesTipo[i]) + QStringLiteral("\n0"), barra);
    b->setMinimumHeight(50);
    b->setObjectName(QString::fromLatin1(kTotalizadores[i]));
    // The index is captured by value, so each button keeps its own number. All five must exist
    // before DestacarTotalizador runs at the end of the constructor, as it styles every box.
    connect(b, &QPushButton::clicked, this, [this, i] { rcTotalizadorClick(i); });
    FBoxes[i] = b;
    ht->addWidget(b, 1);
  }
  AcimaLista()->addWidget(barra);
  auto* cab = new QWidget(Cartao());
  cab->setStyleSheet(QStringLiteral("background:#F0F2F4;font-weight:bold;"));
  auto* hc = new QHBoxLayout(cab);
  // "Preço Venda" and the titles right of it 4 from the right, and the scroll bar's width more while it shows.
  // A fixed 23 set them 7 px off their cells under the program's thinner scroll bar.
  hc->setContentsMargins(6, 4, 4, 4);
  hc->setSpacing(6);
  // Adds one title cell. The name must be the one the card gives to the same column, and the
  // stretch of 1 belongs to \"Nome\" alone, as in the card.
  const auto coluna = [&](const QString& texto, int largura, const char* nome, Qt::Alignment al, int estica = 0) {
    QLabel* l = RotuloColuna(texto, largura, cab, al);
    kv::shell::MarcarColuna(l, nome, true);
    hc->addWidget(l, estica);
  };
  const Qt::Alignment esq = Qt::AlignLeft | Qt::AlignVCenter;
  coluna(QStringLiteral("Foto"), 46, "foto", esq);
  coluna(QStringLiteral("Cód. Interno"), 90, "codigo", esq);
  coluna(QStringLiteral("Estoque"), 80, "estoque", Qt::AlignRight | Qt::AlignVCenter);
  coluna(QStringLiteral("Cod. Barras"), 120, "barras", esq);
  coluna(QStringLiteral("Nome"), 0, "nome", esq, 1);
  coluna(QStringLiteral("Preço Venda"), 100, "preco", Qt::AlignRight | Qt::AlignVCenter);
  coluna(QStringLiteral("UN"), 40, "un", Qt::AlignCenter);
  coluna(QStringLiteral("SKU"), 90, "sku", esq);
  AcimaLista()->addWidget(cab);
  DefinirCabecalho(cab);
  DestacarTotalizador(QString());
}

void TFrmProduto::btnEtiquetasTap() {
  if (auto* j = kv::shell::TFrmBackGround::Instance()) j->AbrirKorvessaImpressao();
}

void TFrmProduto::AoEntrar() {
  using kv::shell::TFrmBackGround;
  if (auto* j = TFrmBackGround::Instance())
    j->AtualizaMenuClicado(&TFrmBackGround::svgProdutos, &TFrmBackGround::svgProdutosClicado, &TFrmBackGround::txtProdutos);
}

void TFrmProduto::FrameExit() {
  TFrmListaBase::FrameExit();
  // Each visit starts with a panel loaded from the saved filter.
  if (FFiltro) {
    // The pointer is cleared at once so nothing here reaches the old panel again, while
    // deleteLater lets events already under way in it finish first.
    FFiltro->deleteLater();
    FFiltro = nullptr;
  }
}

void TFrmProduto::FrameKeyUp(int& key, int) {
  // Other keys, and Back while the on-screen keyboard shows, pass through untouched. Otherwise
  // Back is consumed by setting key to 0, even when no panel is open, and it closes the panel only
  // if that panel is the one open over this screen.
  if (key != Qt::Key_Back || KeyboardVisible) return;
  key = 0;
  if (auto* f = Filtro(); f && kv::shell::TFrmFiltroPai::AbertoSobre(this) == f) f->Close();
}

TFrmFiltroValores* TFrmProduto::CriarFiltro() {
  // Each visit (a new panel, loaded from the saved filter) starts with "Todos" highlighted; a refresh
  // within the visit keeps the highlight of the type still limiting the list.
  auto* f = new TFrmFiltroProduto(this, ctx_);
  DestacarTotalizador(QString());
  return f;
}

void TFrmProduto::AoAplicarFiltro() {
  if (Filtro()) DestacarTotalizador(QString::fromLatin1(Filtro()->Filtro().Tipo > 0 ? kChavesTipo[Filtro()->Filtro().Tipo - 1] : ""));
}

// One chip for each value that limits the list; the ordering limits nothing and gets none. Each
// chip names the filter key it stands for, which must match the key used in the stored values.
std::vector<TChipFiltro> TFrmProduto::ChipsRemoviveis() const {
  std::vector<TChipFiltro> r;
  if (!Filtro()) return r;
  const TFiltroProdutoValores f = Filtro()->Filtro();
  if (f.Status > 0)
    r.push_back({QStringLiteral("Status: ") + Filtro()->cbbStatus->itemText(f.Status), {"cbbStatus"}, "rrFiltroStatus"});
  if (f.Favoritos > 0)
    r.push_back({QStringLiteral("Favoritos: ") + Filtro()->cbbFavoritos->itemText(f.Favoritos), {"cbbFavoritos"}, "rrFiltroFavoritos"});
  if (f.Tipo > 0) r.push_back({QStringLiteral("Tipo: ") + Filtro()->cbbTipo->itemText(f.Tipo), {"cbbTipo"}, "rrFiltroTipo"});
  if (!f.CategoriaIdpk.isEmpty())
    r.push_back({QStringLiteral("Categoria: ") + TextoChipNome(f.CategoriaNome), {"cbbCategoria"}, "rrFiltroCategoria"});
  if (f.TipoTrib > 0)
    r.push_back({QStringLiteral("Tipo Trib.: ") + Filtro()->cbbTipoTrib->itemText(f.TipoTrib), {"cbbTipoTrib"}, "rrFiltroTipoTrib"});
  // Each chip as wide as its text, its remove icon and 10 px.
  for (TChipFiltro& c : r) c.LarguraTexto = true;
  return r;
}

// Gathers the whole query from the widgets and settings, so it must run on the interface thread.
// With no hook set, the keyword search follows the property, where only \"S\" turns it on, and
// products with price zero are included.
TConsultaProdutos TFrmProduto::Consulta() const {
  TConsultaProdutos c;
  c.EmpresaIdpk = ctx_.Sessao.EmpresaAbertaIdpk;
  c.Busca = CampoBusca()->text();
  c.PalavrasChave = amb_.BuscaPorPalavrasChave ? amb_.BuscaPorPalavrasChave()
                                              : ctx_.GetValueByProperty(QStringLiteral("utilizar_busca_produtos_palavras_chave")) ==
                                                    QLatin1String("S");
  c.ExibirPrecoZero = !amb_.ExibirProdutosPrecoZero || amb_.ExibirProdutosPrecoZero();
  if (Filtro()) c.Filtro = Filtro()->Filtro();
  return c;
}

// The first call runs the read and the second runs the filling it returns, both on the calling
// thread.
int TFrmProduto::ListarPagina(int pular, int quantidade) { return LeituraEmSegundoPlano(pular, quantidade)()(); }

// Works in three stages. This body reads the widgets through Consulta and copies all that the read
// needs. The returned function queries the data without touching a widget, so it can run on a
// worker. The filling that it returns creates cards and must run on the interface thread. The
// context is held by plain pointer and must outlive the read; the screen may go meanwhile, which
// the filling checks.
std::function<TFrmListaBase::TFilling()> TFrmProduto::LeituraEmSegundoPlano(int pular, int quantidade) {
  TConsultaProdutos c = Consulta();
  c.Pular = pular;
  c.Quantidade = quantidade;
  const bool abertura = pular == 0;
  sale::ContextoVenda* ctx = &ctx_;
  QPointer<TFrmProduto> self(this);
  const std::function<void(int)> pausa = PausaListagem;
  return [self, ctx, c, abertura, pausa]() -> TFilling {
    // Carries rows, counts and errors from the read to the filling. It is shared because
    // std::function copies what it holds, and the errors travel as exception_ptr so that they are
    // raised in the filling and not in the read.
    struct TLido {
      TAberturaProdutos Abertura;
      std::exception_ptr ErroTotais, Erro;
    };
    auto lido = std::make_shared<TLido>();
    bool lida = false;
    // Only the first page asks for the totals, together with its rows. If that fails, the error is
    // kept and the rows are read again on their own below, so the list can still appear without
    // new totals. Later pages go straight to the rows.
    if (abertura) {
      try {
        lido->Abertura = AbrirProdutos(*ctx, c);
        lida = true;
      } catch (...) {
        lido->ErroTotais = std::current_exception();
      }
    }
    if (!lida) {
      try {
        lido->Abertura.Linhas = BuscarProdutos(*ctx, c);
      } catch (...) {
        lido->Erro = std::current_exception();
      }
    }
    if (pausa) pausa(kPausaListagemMs);
    return [self, lido, abertura]() -> int {
      if (!self) return 0;
      // FalhaTotais is called for each page, with a null pointer when there was no error. When it
      // returns true, or on later pages, the boxes keep the counts they have. A negative count is
      // shown as 0.
      if (!self->FalhaTotais(lido->ErroTotais) && abertura) {
        const auto& n = lido->Abertura.Tipos;
        for (int i = 0; i < 5; ++i)
          self->FBoxes[i]->setText(QString::fromUtf8(kNomesTipo[i]) + QStringLiteral("\n") + QString::number(std::max(0, n[i])));
      }
      // Raised before the first card is added, so a failed page leaves no partial rows behind; the
      // caller of the filling gets the exception.
      if (lido->Erro) std::rethrow_exception(lido->Erro);
      const std::vector<TDadosProdutos>& listaDadosProdutos = lido->Abertura.Linhas;
      for (const TDadosProdutos& d : listaDadosProdutos) {
        auto* card = new TFrmCardProduto(d, nullptr);
        TFrmCardProduto* alvo = card;
        TFrmProduto* lista = self;
        // The list is the connection's context, so the link ends with it. The card owns the button
        // that sends the click, so the captured card pointer is valid whenever the click arrives.
        connect(card->imgProduto, &QPushButton::clicked, lista, [lista, alvo] { lista->AbrirFotosProduto(alvo); });
        lista->AdicionarItem(card);
      }
      return static_cast<int>(listaDadosProdutos.size());
    };
  };
}

void TFrmProduto::DestacarTotalizador(const QString& chave) {
  int ativo = 4;
  for (int i = 0; i < 4; ++i)
    if (chave == QLatin1String(kChavesTipo[i])) ativo = i;
  FDestacado = QString::fromLatin1(kChavesTipo[ativo]);
  for (int i = 0; i < 5; ++i)
    FBoxes[i]->setStyleSheet(QStringLiteral("QPushButton{background:%1;border:1px solid #E5E7EB;border-radius:6px;font-weight:bold;"
                                            "text-align:left;padding:4px 10px;}")
                                 .arg(i == ativo ? QStringLiteral("#F0F2F4") : QStringLiteral("#FFFFFF")));
}

void TFrmProduto::rcTotalizadorClick(int indice) {
  // One tap per 100 ms on a total (the second tap of a double tap does nothing).
  if (indice < 0 || indice >= 5 || !kv::shell::ComponentClick(FBoxes[indice], 100)) return;
  SelecionarTipoProduto(QString::fromLatin1(kChavesTipo[indice]));
}

void TFrmProduto::SelecionarTipoProduto(const QString& chave) {
  if (!Filtro()) return;
  int tipo = 0;
  for (int i = 0; i < 4; ++i)
    if (chave == QLatin1String(kChavesTipo[i])) tipo = i + 1;
  Filtro()->DefinirTipo(tipo);
  DestacarTotalizador(chave);
  AtualizarChips();
  IniciarListagem(true);
}

// Null unless ProximaPendente holds and the list has at least one card.
TFrmCardProduto* TFrmProduto::FUltimoCardProduto() const {
  if (!ProximaPendente()) return nullptr;
  const std::vector<TFrmCardProduto*> cards = Cards();
  return cards.empty() ? nullptr : cards.back();
}

void TFrmProduto::AbrirFotosProduto(TFrmCardProduto* card) {
  // The same test that disables the photo button, repeated for callers that do not come through a
  // click.
  if (!card || card->Dados.Foto.trimmed().isEmpty()) return;
  sale::AbrirRotaTela("ROUTE/VISUALIZADORIMAGEM",
                      kv::shell::Json{{"tipo", "produto"}, {"produto_idpk", card->Dados.ProdutoIdpk.toStdString()}});
}

std::vector<TFrmCardProduto*> TFrmProduto::Cards() const { return ItensDe<TFrmCardProduto>(); }

QStringList TFrmProduto::Totais() const {
  QStringList r;
  // text() returns a copy, so \"Kits\" over \"12\" reads \"Kits 12\" here while the button keeps
  // its two lines.
  for (QPushButton* b : FBoxes) r << b->text().replace(QLatin1Char('\n'), QLatin1Char(' '));
  return r;
}

}  // namespace kv::backoffice

#include "sale/screens/frm_produto_selecionar.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>

#include "core/arredondamento.h"
#include "core/classe_empresa.h"
#include "core/formato_br.h"
#include "sale/classe_venda.h"
#include "sale/screens/telas_cadastro.h"

namespace kv::sale {

namespace {
constexpr int kPagina = 30;
const char* kUnidadeFrmProdutoSelecionar = "uFrmProdutoSelecionar";
QString Dinheiro(double v) { return QStringLiteral("R$") + QString::fromStdString(core::FormatFloat("###,###,##0.00", v)); }
}  // namespace

TFrmProdutoSelecionar::TFrmProdutoSelecionar(QWidget* anchor, ContextoVenda& ctx, TVenda& venda, TConfigSeletorProduto config)
    : TSobreposicaoVenda(anchor, 940), ctx_(ctx), venda_(venda), config_(std::move(config)) {
  setObjectName(QStringLiteral("FrmProdutoSelecionar"));
  auto* cab = new QHBoxLayout;
  auto* t = new QLabel(QStringLiteral("Produtos"), Cartao());
  t->setObjectName(QStringLiteral("tituloSobreposicao"));
  cab->addWidget(t, 1);
  auto* cancelar = BotaoVenda(ComAtalho(QStringLiteral("Cancelar"), core::Empresa().AtalhosGerais().AtalhoVoltar),
                              QStringLiteral("btnCancelar"), Cartao());
  cab->addWidget(cancelar);
  Corpo()->addLayout(cab);
  auto* busca = new QHBoxLayout;
  edtBuscar = CampoTexto(Cartao(), "edtBuscar");
  edtBuscar->setPlaceholderText(QStringLiteral("Buscar pelo nome ou código"));
  edtBuscar->setClearButtonEnabled(true);
  auto* btnBuscar = BotaoVenda(QStringLiteral("Buscar"), QStringLiteral("btnPrimario"), Cartao());
  busca->addWidget(edtBuscar, 1);
  busca->addWidget(btnBuscar);
  Corpo()->addLayout(busca);
  auto* dica = new QLabel(QStringLiteral("Clique uma vez no produto ou selecione pelas setas do teclado e pressione a tecla "
                                         "\"Enter\" para adicionar"),
                          Cartao());
  dica->setObjectName(QStringLiteral("textoSecundario"));
  dica->setWordWrap(true);
  Corpo()->addWidget(dica);
  lbProdutos = ListaCartoes(Cartao(), {QStringLiteral("Nome"), QStringLiteral("UN"), QStringLiteral("Cód. Interno"),
                                       QStringLiteral("SKU"), QStringLiteral("Cód. Barras"), QStringLiteral("Estoque"),
                                       QStringLiteral("Preço Venda")}, 0);
  lbProdutos->setMinimumHeight(360);
  Corpo()->addWidget(lbProdutos);
  rcNenhumRegistro = new QLabel(QStringLiteral("Ops,\nnenhuma produto foi encontrada."), Cartao());
  rcNenhumRegistro->setAlignment(Qt::AlignCenter);
  rcNenhumRegistro->hide();
  Corpo()->addWidget(rcNenhumRegistro);

  tmBuscar = new QTimer(this);
  tmBuscar->setSingleShot(true);
  tmBuscar->setInterval(200);
  connect(tmBuscar, &QTimer::timeout, this, [this] { Listar(true); });
  auto reiniciar = [this] {
    tmBuscar->stop();
    tmBuscar->start();
    lbProdutos->setFocus();
  };
  connect(edtBuscar, &QLineEdit::returnPressed, this, reiniciar);
  connect(btnBuscar, &QPushButton::clicked, this, reiniciar);
  connect(cancelar, &QPushButton::clicked, this, [this] { Cancelar(); });
  connect(lbProdutos, &QTableWidget::cellClicked, this, [this](int r, int) { Escolher(r); });
  connect(lbProdutos->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
    if (v == lbProdutos->verticalScrollBar()->maximum()) Listar(false);
  });
  AoCancelar = [this] { Cancelar(); };
  lbProdutos->installEventFilter(this);
}

void TFrmProdutoSelecionar::SelecionarProduto(const QString& acao, const QString& busca, double qtde, double valorTotal) {
  fechado_ = false;
  FAcao = acao;
  FProdutoIdpk.clear();
  FProdutoPacoteBarraIdpk.clear();
  FQtdeProduto = qtde;
  FValorTotal = valorTotal;
  FUsaBalanca = false;
  config_.TabelaPrecoIdpk = venda_.TabelaPrecoIdpk;
  edtBuscar->setText(busca.trimmed());
  Mostrar();
  Listar(true);
  lbProdutos->setFocus();
}

void TFrmProdutoSelecionar::Listar(bool doInicio) {
  tmBuscar->stop();
  if (doInicio) {
    lbProdutos->setRowCount(0);
    linhas_.clear();
  } else if (linhas_.size() % kPagina != 0) {
    return;  // the last page was short
  }
  try {
    for (auto& l : BuscarProdutosSeletor(*ctx_.Leitura, config_, edtBuscar->text(), static_cast<int>(linhas_.size()), kPagina)) {
      QString nome = l.Nome;
      if (l.Favorito) nome = QStringLiteral("★ ") + nome;
      if (l.Tipo == QLatin1String("K")) nome += QStringLiteral("  [KIT]");
      if (l.Tipo == QLatin1String("V")) nome += QStringLiteral("  [Variação]");
      AcrescentarLinhaSeletor(lbProdutos, {nome, l.Unidade, l.CodigoInterno, l.Sku, l.CodigoBarra}, l);
      linhas_.push_back(std::move(l));
    }
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "ListarProdutos", kUnidadeFrmProdutoSelecionar);
  }
  rcNenhumRegistro->setVisible(linhas_.empty());
  if (doInicio) {
    if (!linhas_.empty()) {
      lbProdutos->selectRow(0);
    } else {
      edtBuscar->selectAll();
      edtBuscar->setFocus();
    }
  }
}

void TFrmProdutoSelecionar::Escolher(int linha) {
  if (fechado_ || linha < 0 || linha >= static_cast<int>(linhas_.size())) return;
  const TLinhaSeletorProduto l = linhas_[static_cast<size_t>(linha)];
  if (l.ProdutoIdpk.isEmpty()) return;
  if (FAcao == QLatin1String("consulta_preco")) {
    FProdutoIdpk = l.ProdutoIdpk;
    Fechar();
    return;
  }
  FAcao = QStringLiteral("produto_insercao");
  const std::optional<double> qtde = QuantidadeEscolhida(ctx_, l, FQtdeProduto, FValorTotal);
  if (!qtde) return;
  try {
    if (!venda_.VerificaEstoqueDisponivel(l.ProdutoIdpk, *qtde * l.Multiplicador, 0, true)) return;
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "AdicionarProdutoTap", kUnidadeFrmProdutoSelecionar);
    return;
  }
  if (!PrecoMinimoAtendido(ctx_, l)) return;
  FQtdeProduto = *qtde;
  FProdutoIdpk = l.ProdutoIdpk;
  FProdutoPacoteBarraIdpk = l.PacoteIdpk;
  FUsaBalanca = l.UsaBalanca;
  Fechar();
}

void TFrmProdutoSelecionar::Cancelar() {
  if (fechado_) return;
  FProdutoIdpk.clear();
  Fechar();
}

void TFrmProdutoSelecionar::Fechar() {
  fechado_ = true;  // a double tap or a second Enter answers nothing more
  Esconder();
  QTimer::singleShot(20, this, [this] {
    if (OnClose) OnClose();
  });
}

bool TFrmProdutoSelecionar::eventFilter(QObject* o, QEvent* e) {
  if (o == lbProdutos && e->type() == QEvent::KeyPress) {
    const int k = static_cast<QKeyEvent*>(e)->key();
    if (k == Qt::Key_Return || k == Qt::Key_Enter) {
      Escolher(lbProdutos->currentRow());
      return true;
    }
    if (k == Qt::Key_Escape) {
      edtBuscar->selectAll();
      edtBuscar->setFocus();
      return true;
    }
  }
  return TSobreposicaoVenda::eventFilter(o, e);
}

void AcrescentarLinhaSeletor(QTableWidget* lista, const QStringList& textos, const TLinhaSeletorProduto& l) {
  const int r = lista->rowCount();
  lista->insertRow(r);
  int c = 0;
  for (const QString& t : textos) lista->setItem(r, c++, new QTableWidgetItem(t));
  auto* estoque = new QTableWidgetItem(QString::fromStdString(core::FormatFloat("###,###,###,##0.00", l.Estoque)));
  estoque->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  lista->setItem(r, c++, estoque);
  auto* preco = new QTableWidgetItem(Dinheiro(l.Preco));
  preco->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  QFont f = preco->font();
  f.setBold(true);
  preco->setFont(f);
  lista->setItem(r, c, preco);
}

std::optional<double> QuantidadeEscolhida(ContextoVenda& ctx, const TLinhaSeletorProduto& l, double qtde, double valorTotal) {
  if (valorTotal > 0) {
    // A money amount asks how much it buys: a row without a price cannot answer.
    if (l.Preco <= 0) {
      ctx.Aviso(QStringLiteral("Não é possível inserir produto sem preço de venda!"), "aviso", 3);
      return std::nullopt;
    }
    qtde = core::ArredondarABNT(valorTotal / l.Preco, 6, 0.00001);
  }
  return qtde <= 0 ? 1 : qtde;
}

bool PrecoMinimoAtendido(ContextoVenda& ctx, const TLinhaSeletorProduto& l) {
  if (l.PrecoMinimo <= l.Preco) return true;
  ctx.Aviso(QStringLiteral("Não é possível inserir produto com preço menor que o preço mínimo!"), "aviso", 3);
  return false;
}

}  // namespace kv::sale

/*
 * Lists the units in which one product can be sold and inserts the chosen one into the sale.
 * SelecionarPacoteBarra resets the state of the last opening, shows the overlay and fills the
 * table; a tap or Enter then leads to Escolher, which settles the quantity, checks stock and
 * minimum price and inserts the line. A successful insert and a cancel both end in Fechar, which
 * hides the picker and calls OnClose a moment later. Table rows and linhas_ are matched by
 * position, and fechado_ marks an opening that has already been answered.
 */
#include "sale/screens/frm_pacote_barra_selecionar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include "core/arredondamento.h"
#include "core/classe_empresa.h"
#include "core/formato_br.h"
#include "core/tag_manipulador.h"
#include "sale/classe_venda.h"
#include "sale/screens/frm_produto_selecionar.h"
#include "sale/screens/telas_cadastro.h"
#include "shell/screens/util_telas.h"

namespace kv::sale {

namespace {
const char* kUnidadeFrmPacoteBarraSelecionar = "uFrmPacoteBarraSelecionar";
}  // namespace

// The context and the sale are held by reference, so both must outlive the picker.
TFrmPacoteBarraSelecionar::TFrmPacoteBarraSelecionar(QWidget* anchor, ContextoVenda& ctx, TVenda& venda)
    : TSobreposicaoVenda(anchor, 732), ctx_(ctx), venda_(venda) {
  setObjectName(QStringLiteral("FrmPacoteBarraSelecionar"));
  auto* cab = new QHBoxLayout;
  auto* t = new QLabel(QStringLiteral("Selecione um pacote/barra"), Cartao());
  t->setObjectName(QStringLiteral("tituloSobreposicao"));
  cab->addWidget(t, 1);
  auto* cancelar = BotaoVenda(ComAtalho(QStringLiteral("Cancelar"), core::Empresa().AtalhosGerais().AtalhoVoltar),
                              QStringLiteral("btnCancelar"), Cartao());
  cab->addWidget(cancelar);
  Corpo()->addLayout(cab);
  auto* dica = new QLabel(QStringLiteral("Clique uma vez no pacote/barra ou selecione pelas setas do teclado e pressione "
                                         "a tecla \"Enter\" para adicionar"),
                          Cartao());
  dica->setObjectName(QStringLiteral("textoSecundario"));
  dica->setWordWrap(true);
  Corpo()->addWidget(dica);
  lbPacoteBarra = ListaCartoes(Cartao(), {QStringLiteral("Descrição"), QStringLiteral("Unidade"), QStringLiteral("Cód. Barras"),
                                          QStringLiteral("Estoque"), QStringLiteral("Preço")}, 0);
  lbPacoteBarra->setMinimumHeight(300);
  // The card under the pointer takes the highlighted card's fill.
  lbPacoteBarra->setProperty("hoverDestacado", true);
  Corpo()->addWidget(lbPacoteBarra);
  rcNenhumRegistro = new QLabel(QStringLiteral("Ops,\nnenhum pacote/barra foi encontrada."), Cartao());
  rcNenhumRegistro->setAlignment(Qt::AlignCenter);
  rcNenhumRegistro->hide();
  Corpo()->addWidget(rcNenhumRegistro);
  Cartao()->setFixedHeight(500);
  Corpo()->setContentsMargins(30, 30, 30, 30);
  connect(cancelar, &QPushButton::clicked, this, [this, cancelar] {
    // Held for 100 ms against a double tap.
    if (kv::shell::ComponentClick(cancelar, 100)) Cancelar();
  });
  connect(lbPacoteBarra, &QTableWidget::cellClicked, this,
          core::ComTag("SelecionarPacoteBarraTap", kUnidadeFrmPacoteBarraSelecionar, [this](int r, int) {
            // A double tap on a card chooses once.
            if (kv::shell::ComponentClick(lbPacoteBarra, 100)) Escolher(r);
          }));
  AoCancelar = [this] { Cancelar(); };
  lbPacoteBarra->installEventFilter(this);
}

void TFrmPacoteBarraSelecionar::SelecionarPacoteBarra(const QString& produtoIdpk, double qtdeProduto, double valorTotal) {
  core::ExecutarComTag("SelecionarPacoteBarra", kUnidadeFrmPacoteBarraSelecionar,
                       [&] { Abrir(produtoIdpk, qtdeProduto, valorTotal); });
}

void TFrmPacoteBarraSelecionar::Abrir(const QString& produtoIdpk, double qtdeProduto, double valorTotal) {
  // Rearms Escolher and Cancelar, which ignore every call once an opening has been answered.
  fechado_ = false;
  CanceladoProcesso = false;
  FProdutoIdpk = produtoIdpk;
  FQtdeProduto = qtdeProduto;
  FValorTotal = valorTotal;
  FVendaItemIdpk.clear();
  Mostrar();
  Listar();
  lbPacoteBarra->setFocus();
}

void TFrmPacoteBarraSelecionar::Listar() {
  // Table and rows are emptied before the query, so if it throws, no row of the previous product
  // is left to choose.
  lbPacoteBarra->setRowCount(0);
  linhas_.clear();
  core::ExecutarComTag("ListarPacoteBarra", kUnidadeFrmPacoteBarraSelecionar,
                       [this] { linhas_ = ListarPacotesBarra(*ctx_.Leitura, FProdutoIdpk, venda_.TabelaPrecoIdpk); });
  // Rows go in in the order of linhas_, because Escolher uses the table row as an index into it;
  // sorting the table alone would make a tap pick another unit.
  for (const auto& l : linhas_) AcrescentarLinhaSeletor(lbPacoteBarra, {l.Nome, l.Unidade, l.CodigoBarra}, l);
  rcNenhumRegistro->setVisible(linhas_.empty());
  // Selecting the first row lets Enter answer at once. In an empty list the current row is -1,
  // which Escolher rejects.
  if (!linhas_.empty()) lbPacoteBarra->selectRow(0);
}

void TFrmPacoteBarraSelecionar::Escolher(int linha, const char* tag) {
  // Each early return from here to the insert leaves fechado_ false, so the operator can pick
  // another row or cancel.
  if (fechado_ || linha < 0 || linha >= static_cast<int>(linhas_.size())) return;
  const TLinhaSeletorProduto l = linhas_[static_cast<size_t>(linha)];
  const std::optional<double> escolhida =
      QuantidadeEscolhida(ctx_, l, FQtdeProduto, FValorTotal, tag, kUnidadeFrmPacoteBarraSelecionar);
  if (!escolhida) return;
  const double qtde = *escolhida;
  // Stock is checked on the product itself, so packages are turned into its units: 2 packages with
  // a Multiplicador of 12 ask for 24. The insert below still gets 2, together with the package id.
  if (!venda_.VerificaEstoqueDisponivel(FProdutoIdpk, qtde * l.Multiplicador, 0, true)) return;
  if (!PrecoMinimoAtendido(ctx_, l)) return;
  // The quantity already answers the amount, so the line goes in by quantity.
  const TResultadoInsercao r = venda_.InserirProduto(qtde, 0, FProdutoIdpk, l.PacoteIdpk);
  if (r.VendaItemIdpk.isEmpty()) return;  // refused with its own message: choose another or cancel
  // Overwritten only after the insert succeeded; a refused choice leaves the requested quantity as
  // it was, and the next choice is worked out from that same figure.
  FQtdeProduto = qtde;
  FVendaItemIdpk = r.VendaItemIdpk;
  Fechar();
}

void TFrmPacoteBarraSelecionar::Cancelar() {
  // A cancel that arrives after an insert must not set CanceladoProcesso, or OnClose would report
  // an inserted line as cancelled.
  if (fechado_) return;
  CanceladoProcesso = true;
  Fechar();
}

void TFrmPacoteBarraSelecionar::Fechar() {
  fechado_ = true;  // a second tap, Enter or cancel answers nothing more
  Esconder();
  // OnClose runs from the event loop, after Escolher or Cancelar has returned, and reads the
  // result fields as they stand then. With this as the timer's context, nothing fires if the
  // picker is destroyed within the 50 ms.
  QTimer::singleShot(50, this, [this] {
    if (OnClose) OnClose();
  });
}

bool TFrmPacoteBarraSelecionar::eventFilter(QObject* o, QEvent* e) {
  if (o == lbPacoteBarra && e->type() == QEvent::KeyPress) {
    const int k = static_cast<QKeyEvent*>(e)->key();
    if (k == Qt::Key_Return || k == Qt::Key_Enter) {
      // Enter chooses as a tap does, under the same 100 ms hold against a repeated key.
      core::ExecutarComTag("lbPacoteBarraKeyDown", kUnidadeFrmPacoteBarraSelecionar, [this] {
        if (kv::shell::ComponentClick(lbPacoteBarra, 100)) Escolher(lbPacoteBarra->currentRow(), "lbPacoteBarraKeyDown");
      });
      // Consumes the key, so the table does not handle the same Enter as well.
      return true;
    }
  }
  // By the time the key is released the table has already moved its current row on the press, so
  // the scroll goes to the new row.
  if (o == lbPacoteBarra && e->type() == QEvent::KeyRelease) {
    // The arrows move the highlight with the list's own selection; the row in view follows it.
    core::ExecutarComTag("lbPacoteBarraKeyUp", kUnidadeFrmPacoteBarraSelecionar, [this] {
      if (lbPacoteBarra->currentRow() >= 0) lbPacoteBarra->scrollToItem(lbPacoteBarra->item(lbPacoteBarra->currentRow(), 0));
    });
  }
  return TSobreposicaoVenda::eventFilter(o, e);
}

}  // namespace kv::sale

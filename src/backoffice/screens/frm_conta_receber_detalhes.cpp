#include "backoffice/screens/frm_conta_receber_detalhes.h"

#include <QClipboard>
#include <QComboBox>
#include <QEvent>
#include <QGuiApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "backoffice/screens/celulas.h"
#include "backoffice/screens/celulas.h"
#include "cash/screens/widgets_caixa.h"
#include "core/tag_manipulador.h"
#include "core/conectividade.h"
#include "core/data_folder.h"
#include "core/download.h"
#include "core/formato_br.h"
#include "shell/screens/util_telas.h"
#include "printing/layouts_pagamento.h"
#include "sync/classe_sincronizacao.h"
#include "sync/sincronizacao_global.h"
#include "sync/sincronizacao_interno.h"
#include "sync/sincronizacao_parent.h"
#include "core/resource_thread.h"
#include "sale/contexto_programa.h"
#include "sale/screens/telas_cadastro.h"
#include "shell/screens/frm_background.h"
#include "shell/screens/icons.h"

namespace kv::backoffice {

namespace {

// Keeps an overlay panel over a widget whenever that widget moves or resizes.
class TSobreWidget : public QObject {
 public:
  TSobreWidget(QWidget* alvo, QWidget* painel) : QObject(painel), alvo_(alvo), painel_(painel) {
    alvo->installEventFilter(this);
  }
  void Ajustar() {
    painel_->setGeometry(QRect(alvo_->mapTo(painel_->parentWidget(), QPoint(0, 0)), alvo_->size()));
  }
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o == alvo_ && (e->type() == QEvent::Resize || e->type() == QEvent::Move)) Ajustar();
    return false;
  }

 private:
  QWidget* alvo_;
  QWidget* painel_;
};

}  // namespace


namespace {


}  // namespace

TFrmContasReceberDetalhes::TFrmContasReceberDetalhes(sale::ContextoVenda& ctx, QWidget* parent) : TFrmPai(parent), ctx_(ctx) {
  setObjectName(QStringLiteral("TFrmContasReceberDetalhes"));
  FCorpo = Cartao();
  auto* voltar = cash::Botao(QStringLiteral("Voltar"), "btnSecundario", this);
  sale::CabecalhoTela(Conteudo(), this, QStringLiteral("Detalhes da conta"), {voltar});
  tcAbas = new QTabWidget(this);
  tcAbas->setObjectName(QStringLiteral("tcAbas"));
  // The tab buttons: the chosen one underlined and captioned in blue, the others white and black;
  // the pointer over a button turns its caption blue.
  tcAbas->setStyleSheet(QStringLiteral(
      "#tcAbas > QTabBar::tab { background: white; color: black; border: none; border-bottom: 3px solid white; "
      "padding: 8px 18px; font-weight: 600; }"
      "#tcAbas > QTabBar::tab:selected { color: #00ACFA; border-bottom: 3px solid #00ACFA; }"
      "#tcAbas > QTabBar::tab:hover { color: #00ACFA; }"
      "#tcAbas::pane { border: none; border-top: 1px solid #E5E7EB; }"));
  auto* geral = new QWidget(tcAbas);
  auto* vg = new QVBoxLayout(geral);
  txtGeral = new QLabel(geral);
  txtGeral->setTextFormat(Qt::RichText);
  txtGeral->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  vg->addWidget(txtGeral, 1);
  tcAbas->addTab(geral, QStringLiteral("Geral"));
  auto* origem = new QWidget(tcAbas);
  auto* vo = new QVBoxLayout(origem);
  auto* linhaOrigem = new QHBoxLayout();
  txtOrigem = new QLabel(QStringLiteral("Este lançamento teve origem na "), origem);
  rcTagOrigem = new QLabel(QStringLiteral("VENDA"), origem);
  rcTagOrigem->setObjectName(QStringLiteral("rcTagOrigem"));
  rcTagOrigem->setProperty("etiqueta", true);
  rcTagOrigem->setAlignment(Qt::AlignCenter);
  rcTagOrigem->setMinimumWidth(rcTagOrigem->fontMetrics().horizontalAdvance(QStringLiteral("VENDA")) + 20);
  linhaOrigem->addWidget(txtOrigem);
  linhaOrigem->addWidget(rcTagOrigem);
  linhaOrigem->addStretch();
  vo->addLayout(linhaOrigem);
  btnAbrirOrigem = cash::Botao(QStringLiteral("Abrir Origem"), "btnPrimario", origem);
  vo->addWidget(btnAbrirOrigem, 0, Qt::AlignLeft);
  txtAvisoOrigem = new QLabel(
      QStringLiteral("A venda/nfce não foi encontrada no PDV, portanto não é possivel abrir origem, apenas pelo Web!"), origem);
  txtAvisoOrigem->setObjectName(QStringLiteral("txtAvisoOrigem"));
  txtAvisoOrigem->setWordWrap(true);
  txtAvisoOrigem->setStyleSheet(
      QStringLiteral("background: #FFFBE6; border: 1px solid #FFE58F; border-radius: 6px; padding: 8px; color: #614700;"));
  vo->addWidget(txtAvisoOrigem);
  vo->addStretch();
  tcAbas->addTab(origem, QStringLiteral("Origem"));
  auto* lanc = new QWidget(tcAbas);
  auto* vl = new QVBoxLayout(lanc);
  tbLancamentos = sale::ListaCartoes(lanc, {QStringLiteral("Data"), QStringLiteral("Usuário"), QStringLiteral("Tipo"),
                                            QStringLiteral("Forma de pgto."), QStringLiteral("Descrição"), QStringLiteral("Valor")},
                                     4);
  vl->addWidget(tbLancamentos, 1);
  txtNenhumLancamento = new QLabel(QStringLiteral("Ops,\nnenhum lançamento foi encontrado"), lanc);
  txtNenhumLancamento->setObjectName(QStringLiteral("txtNenhumLancamento"));
  txtNenhumLancamento->setAlignment(Qt::AlignCenter);
  txtNenhumLancamento->setStyleSheet(QStringLiteral("color:#A0A0A0;font-size:13pt;"));
  vl->addWidget(txtNenhumLancamento, 1);
  tcAbas->addTab(lanc, QStringLiteral("Lançamentos"));
  auto* cob = new QWidget(tcAbas);
  auto* vc = new QVBoxLayout(cob);
  // The issuing form: only while the receivable has no live charge.
  lyEmissao = new QWidget(cob);
  auto* ve = new QVBoxLayout(lyEmissao);
  ve->setContentsMargins(0, 0, 0, 0);
  auto* form = new QHBoxLayout();
  cbContaEmissao = new QComboBox(lyEmissao);
  cbContaEmissao->setMinimumHeight(44);
  edtDescricaoCobranca = sale::CampoTexto(lyEmissao, "edtDescricaoCobranca", 200);
  form->addWidget(sale::CampoRotulado(lyEmissao, QStringLiteral("Conta"), cbContaEmissao, true), 1);
  form->addWidget(sale::CampoRotulado(lyEmissao, QStringLiteral("Descrição"), edtDescricaoCobranca), 1);
  ve->addLayout(form);
  auto* botoes = new QHBoxLayout();
  auto* gerarBoleto = cash::Botao(QStringLiteral("Gerar boleto"), "btnPrimario", lyEmissao);
  auto* gerarPix = cash::Botao(QStringLiteral("Gerar PIX cobrança"), "btnPrimario", lyEmissao);
  botoes->addWidget(gerarBoleto);
  botoes->addWidget(gerarPix);
  botoes->addStretch();
  ve->addLayout(botoes);
  vc->addWidget(lyEmissao);
  tbCobrancas = sale::ListaCartoes(cob, {QStringLiteral("Tipo"), QStringLiteral("Situação"), QStringLiteral("Identificador"),
                                         QStringLiteral("Descrição"), QStringLiteral("Vencimento"), QStringLiteral("Valor"),
                                         QStringLiteral("Ação")},
                                   3);
  vc->addWidget(tbCobrancas, 1);
  txtNenhumaCobranca = new QLabel(QStringLiteral("Ops,\nnenhum boleto/pix foi encontrado"), cob);
  txtNenhumaCobranca->setObjectName(QStringLiteral("txtNenhumaCobranca"));
  txtNenhumaCobranca->setAlignment(Qt::AlignCenter);
  txtNenhumaCobranca->setStyleSheet(QStringLiteral("color:#A0A0A0;font-size:13pt;"));
  vc->addWidget(txtNenhumaCobranca, 1);
  tcAbas->addTab(cob, QStringLiteral("Boleto / PIX"));
  connect(gerarBoleto, &QPushButton::clicked, this, [this] { ExecutarCobranca("emitir", "boleto", QString()); });
  connect(gerarPix, &QPushButton::clicked, this, [this] { ExecutarCobranca("emitir", "pix", QString()); });
  Conteudo()->addWidget(tcAbas, 1);

  // The PIX panel, over the detail's body while shown.
  rcFundoCobrancaPix = new QFrame(this);
  rcFundoCobrancaPix->setObjectName(QStringLiteral("rcFundoCobrancaPix"));
  rcFundoCobrancaPix->setStyleSheet(QStringLiteral("#rcFundoCobrancaPix { background: white; border-radius: 8px; }"));
  auto* vp = new QVBoxLayout(rcFundoCobrancaPix);
  auto* topoPix = new QHBoxLayout();
  auto* tituloPix = new QLabel(QStringLiteral("Pix Cobrança"), rcFundoCobrancaPix);
  tituloPix->setStyleSheet(QStringLiteral("font-size: 14pt; font-weight: 600;"));
  auto* voltarPix = cash::Botao(QStringLiteral("Voltar"), "btnSecundario", rcFundoCobrancaPix);
  topoPix->addWidget(tituloPix, 1);
  topoPix->addWidget(voltarPix);
  vp->addLayout(topoPix);
  txtPixDescricao = new QLabel(rcFundoCobrancaPix);
  txtPixValor = new QLabel(rcFundoCobrancaPix);
  vp->addWidget(txtPixDescricao);
  vp->addWidget(txtPixValor);
  pbQrCode = new QLabel(rcFundoCobrancaPix);
  pbQrCode->setFixedSize(230, 230);
  vp->addWidget(pbQrCode, 0, Qt::AlignHCenter);
  auto* copia = new QHBoxLayout();
  edtCopiaColaPix = sale::CampoTexto(rcFundoCobrancaPix, "edtCopiaColaPix", 0);
  edtCopiaColaPix->setReadOnly(true);
  auto* btnCopiarPix = cash::BotaoIcone(QStringLiteral("bo-copiar"), QColor("#00ACFA"), QStringLiteral("Copiar"), 44,
                                        rcFundoCobrancaPix);
  copia->addWidget(sale::CampoRotulado(rcFundoCobrancaPix, QStringLiteral("Pix copia e cola"), edtCopiaColaPix), 1);
  copia->addWidget(btnCopiarPix, 0, Qt::AlignBottom);
  vp->addLayout(copia);
  vp->addStretch();
  rcFundoCobrancaPix->hide();
  FSobreCorpo = new TSobreWidget(FCorpo, rcFundoCobrancaPix);
  connect(voltarPix, &QPushButton::clicked, this, [this] {
    rcFundoCobrancaPix->hide();
  });
  connect(btnCopiarPix, &QPushButton::clicked, this, [this, btnCopiarPix] {
    if (!kv::shell::ComponentClick(btnCopiarPix, 100)) return;
    edtCopiaColaPix->selectAll();
    QGuiApplication::clipboard()->setText(edtCopiaColaPix->text());
    ctx_.Aviso(QStringLiteral("Codigo pix copiado"), "aplicado", 3);
  });
  connect(voltar, &QPushButton::clicked, this, [this, voltar] {
    if (kv::shell::ComponentClick(voltar, 100)) btnVoltarTap();
  });
  connect(btnAbrirOrigem, &QPushButton::clicked, this, [this] { btnAbrirOrigemTap(); });
}

void TFrmContasReceberDetalhes::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  p.fillRect(rect(), QColor(0, 0, 0, 0xA0));
  TFrmPai::paintEvent(e);
}

void TFrmContasReceberDetalhes::AbrirDetalhesContaReceber(const QString& idpk) {
  try {
    FDetalhe = DetalharContaReceber(ctx_, idpk, ctx_.Agora().date());
  } catch (const std::exception& e) {
    // Logged only: the overlay closes and the list stays as it was.
    ctx_.Registrar(e, "ContaReceberTap/FContaReceberDetalhes", "frame.contas.receber.detalhes");
    btnVoltarTap();
    return;
  }
  const auto& d = FDetalhe.Dados;
  // "Desconto:" is always nothing here; "Valor Recebido:" is what the entries settled.
  txtGeral->setText(
      QStringLiteral("<table cellspacing='8'>"
                     "<tr><td><b>Descrição:</b></td><td>%1</td></tr><tr><td><b>Data do vencimento:</b></td><td>%2</td></tr>"
                     "<tr><td><b>Status:</b></td><td>%3</td></tr><tr><td><b>Valor:</b></td><td>%4</td></tr>"
                     "<tr><td><b>Juros:</b></td><td>%5</td></tr><tr><td><b>Multa:</b></td><td>%6</td></tr>"
                     "<tr><td><b>Desconto:</b></td><td>%7</td></tr><tr><td><b>Valor Recebido:</b></td><td>%8</td></tr>"
                     "<tr><td><b>Valor Atualizado:</b></td><td>%9</td></tr><tr><td><b>Categoria:</b></td><td>%10</td></tr>"
                     "<tr><td><b>Conta:</b></td><td>%11</td></tr>"
                     "</table>")
          .arg(d.Descricao.toHtmlEscaped(), d.DataVencimento.toString(QStringLiteral("dd/MM/yyyy")), d.Status,
               Moeda(d.ValorOriginal), Moeda(FDetalhe.Juros), Moeda(FDetalhe.Multa), Moeda(0),
               Moeda(FDetalhe.TotalLancamentos), Moeda(d.ValorAtualizado))
          .arg(FDetalhe.Categoria.toHtmlEscaped(), FDetalhe.Conta.toHtmlEscaped()));
  // The origin: a sale or an NFC-e found here opens by its number; otherwise only on the web.
  const bool nfce = FDetalhe.OrigemTipo == QStringLiteral("NFCE");
  rcTagOrigem->setText(nfce ? QStringLiteral("NFCE") : QStringLiteral("VENDA"));
  rcTagOrigem->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: 4px; padding: 2px 8px; "
                                            "font-weight: 600;")
                                 .arg(nfce ? QStringLiteral("#CB2B83")
                                           : FDetalhe.OrigemTipo.isEmpty() ? QStringLiteral("#F5222D") : QStringLiteral("#D32029")));
  const bool abre = !FDetalhe.OrigemTipo.isEmpty() && !FDetalhe.OrigemNumero.isEmpty();
  btnAbrirOrigem->setVisible(abre);
  txtAvisoOrigem->setVisible(!abre);
  tbLancamentos->setRowCount(0);
  for (const auto& l : FDetalhe.Lancamentos) {
    const int r = tbLancamentos->rowCount();
    tbLancamentos->insertRow(r);
    const QStringList c = {l.Data.toString(QStringLiteral("dd/MM/yyyy")), l.Usuario, l.Tipo, l.Forma, l.Descricao, Numero(l.Valor)};
    for (int i = 0; i < c.size(); ++i) {
      auto* item = new QTableWidgetItem(c[i]);
      if (i == 0) {
        // The date carries what the upload says of the entry: waiting to be sent, or refused.
        QStringList dicas;
        if (l.Pendente) dicas << QStringLiteral("Venda/Nfce pendente de envio ao KorvessaWeb");
        if (!l.ErroSincronizacao.isEmpty()) dicas << QStringLiteral("Erro na sincronização com o KorvessaWeb");
        item->setToolTip(dicas.join(QStringLiteral("\n")));
        item->setData(Qt::UserRole, dicas);
      }
      // A deleted entry: in red, and it counts for nothing.
      if (l.Excluido) {
        item->setForeground(QColor("#FF0000"));
        item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
      }
      tbLancamentos->setItem(r, i, item);
    }
    // The date column: the waiting-to-be-sent mark above the date, the refusal's red icon below it.
    auto* celula = new QWidget(tbLancamentos);
    auto* vc = new QVBoxLayout(celula);
    vc->setContentsMargins(4, 1, 4, 1);
    vc->setSpacing(0);
    const auto icone = [&](const char* nome, const QString& icone, const QColor& cor, const QString& dica, bool visivel) {
      auto* img = new QLabel(celula);
      img->setObjectName(QString::fromLatin1(nome));
      img->setPixmap(kv::shell::IconePixmap(icone, 14, cor, devicePixelRatioF()));
      img->setFixedHeight(16);
      img->setToolTip(dica);
      img->setVisible(visivel);
      return img;
    };
    vc->addWidget(icone("ImgPendente", QStringLiteral("aviso"), QColor(0xFA, 0xAD, 0x14),
                        QStringLiteral("Venda/Nfce pendente de envio ao KorvessaWeb"), l.Pendente));
    auto* data = new QLabel(c[0], celula);
    data->setObjectName(QStringLiteral("TxtData"));
    if (l.Excluido) data->setStyleSheet(QStringLiteral("color:#FF0000;"));
    vc->addWidget(data);
    vc->addWidget(icone("LyErroSincronizacao", QStringLiteral("erro"), QColor(0xF5, 0x22, 0x2D),
                        QStringLiteral("Erro na sincronização com o KorvessaWeb"), !l.ErroSincronizacao.isEmpty()));
    vc->addStretch();
    // Over the item (which keeps the date and its colour for readers of the table).
    celula->setObjectName(QStringLiteral("celulaDataLancamento"));
    celula->setAttribute(Qt::WA_StyledBackground);
    celula->setStyleSheet(QStringLiteral("#celulaDataLancamento{background:#FFFFFF;}"));
    tbLancamentos->setCellWidget(r, 0, celula);
  }
  tbLancamentos->setVisible(!FDetalhe.Lancamentos.empty());
  txtNenhumLancamento->setVisible(FDetalhe.Lancamentos.empty());
  cbContaEmissao->clear();
  try {
    auto q = ctx_.Ler("select fco_idpk, fco_descricao from financeiro_conta where (fco_empresa_idpk = :empresa) and "
                      "(habilitada_emissao = 'S') and ((fco_tipo = 'P') or (fco_tipo = 'B')) order by fco_descricao",
                      {{"empresa", sale::IdOuNulo(ctx_.Sessao.EmpresaAbertaIdpk)}});
    for (q->First(); !q->Eof(); q->Next()) cbContaEmissao->addItem(sale::Texto(*q, "fco_descricao"), sale::Texto(*q, "fco_idpk"));
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "CarregarContasEmissao", "frame.contas.receber.detalhes");
  }
  cbContaEmissao->setCurrentIndex(-1);
  edtDescricaoCobranca->setText(d.Descricao);
  ListarCobrancas();
  // Charges are issued only on an open receivable.
  tcAbas->setTabVisible(3, d.Status == QStringLiteral("Aberta"));
  tcAbas->setCurrentIndex(0);
}

void TFrmContasReceberDetalhes::ListarCobrancas() {
  tbCobrancas->setRowCount(0);
  try {
    FCobrancas = ListarCobrancasConta(ctx_, FDetalhe.Dados.Idpk);
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "ListarCobrancas", "frame.contas.receber.detalhes");
    FCobrancas.clear();
  }
  for (const auto& c : FCobrancas) {
    const int r = tbCobrancas->rowCount();
    tbCobrancas->insertRow(r);
    const bool pix = c.Tipo == QStringLiteral("pix");
    const QStringList t = {pix ? QStringLiteral("PIX") : QStringLiteral("BOLEPIX"), c.Status, c.Idpk, c.Descricao,
                           c.Vencimento.toString(QStringLiteral("dd/MM/yyyy")), Numero(c.Valor)};
    for (int i = 0; i < t.size(); ++i) tbCobrancas->setItem(r, i, new QTableWidgetItem(t[i]));
    // The kind's tag: PIX in green, BOLEPIX in gold.
    auto* celula = new QWidget(tbCobrancas);
    auto* hc = new QHBoxLayout(celula);
    hc->setContentsMargins(4, 0, 4, 0);
    auto* tag = new QLabel(t[0], celula);
    tag->setObjectName(QStringLiteral("RcTagTipo"));
    tag->setAlignment(Qt::AlignCenter);
    tag->setStyleSheet(QStringLiteral("#RcTagTipo{background:%1;border:1px solid %2;color:%3;border-radius:4px;"
                                      "padding:1px 6px;font-size:9pt;}")
                           .arg(pix ? QStringLiteral("#F6FFED") : QStringLiteral("#FFFBE6"),
                                pix ? QStringLiteral("#B7EB8F") : QStringLiteral("#FFE58F"),
                                pix ? QStringLiteral("#389E0D") : QStringLiteral("#D48806")));
    hc->addWidget(tag);
    hc->addStretch();
    tbCobrancas->item(r, 0)->setForeground(Qt::transparent);
    tbCobrancas->setCellWidget(r, 0, celula);
    auto* acoes = new QWidget(tbCobrancas);
    auto* h = new QHBoxLayout(acoes);
    h->setContentsMargins(0, 0, 0, 0);
    if (c.Tipo == QStringLiteral("pix")) {
      auto* ver = cash::BotaoIcone(QStringLiteral("bo-foto"), QColor("#00ACFA"), QStringLiteral("Visualizar"), 36, acoes);
      h->addWidget(ver);
      connect(ver, &QPushButton::clicked, this, [this, ver, c] {
        if (kv::shell::ComponentClick(ver, 100)) VisualizarPix(c);
      });
    }
    if (c.Tipo == QStringLiteral("boleto")) {
      auto* imprimir = cash::BotaoIcone(QStringLiteral("bo-imprimir"), QColor("#00ACFA"), QStringLiteral("Imprimir"), 36, acoes);
      h->addWidget(imprimir);
      connect(imprimir, &QPushButton::clicked, this, [this, imprimir, c] {
        if (AbrirPdfBoleto && kv::shell::ComponentClick(imprimir, 100)) AbrirPdfBoleto(c.Idpk, c.Link);
      });
    }
    auto* excluir = cash::BotaoIcone(QStringLiteral("bo-excluir"), QColor("#FF4D4F"), QStringLiteral("Excluir"), 36, acoes);
    h->addWidget(excluir);
    connect(excluir, &QPushButton::clicked, this, [this, excluir, c] {
      if (kv::shell::ComponentClick(excluir, 100)) ExecutarCobranca("excluir", c.Tipo, c.Idpk);
    });
    tbCobrancas->setCellWidget(r, 6, acoes);
  }
  lyEmissao->setVisible(FCobrancas.empty());
  tbCobrancas->setVisible(!FCobrancas.empty());
  txtNenhumaCobranca->setVisible(FCobrancas.empty());
}

void TFrmContasReceberDetalhes::VisualizarPix(const TCobrancaConta& c) {
  if (c.Hash.trimmed().isEmpty()) {
    ctx_.Aviso(QStringLiteral("URL para gerar o QRCODE não existe!"), "aviso", 5);
    return;
  }
  // The modules on a white quiet zone (about 4 modules), unsmoothed, filling the 230 px box.
  QImage qr(pbQrCode->size(), QImage::Format_RGB32);
  qr.fill(Qt::white);
  {
    QPainter p(&qr);
    p.drawImage(QPoint(20, 20), printing::QrCodeSemMargem(c.Hash.toStdString(), qr.width() - 40));
  }
  pbQrCode->setPixmap(QPixmap::fromImage(qr));
  txtPixDescricao->setText(QStringLiteral("Descrição: ") + c.Descricao);
  txtPixValor->setText(QStringLiteral("Valor: R$ ") + Numero(c.Valor));
  edtCopiaColaPix->setText(c.Hash);
  edtCopiaColaPix->setCursorPosition(0);
  // Over the detail's body, which it covers while shown.
  static_cast<TSobreWidget*>(FSobreCorpo)->Ajustar();
  rcFundoCobrancaPix->show();
  rcFundoCobrancaPix->raise();
}

void TFrmContasReceberDetalhes::ExecutarCobranca(const QString& acao, const QString& tipo, const QString& id) {
  if (!Cobrar) return;
  const QString conta = cbContaEmissao->currentIndex() >= 0 ? cbContaEmissao->currentData().toString() : QString();
  if (acao == QStringLiteral("emitir") && conta.isEmpty()) {
    ctx_.Aviso(QStringLiteral("Obrigatório informar uma conta!"), "aviso", 5);
    cbContaEmissao->setFocus();
    return;
  }
  sale::ExibirAguardandoTela(acao == QStringLiteral("excluir")
                                 ? (tipo == QStringLiteral("boleto") ? QStringLiteral("Excluindo boleto...")
                                                                     : QStringLiteral("Excluindo Pix cobrança..."))
                                 : (tipo == QStringLiteral("boleto") ? QStringLiteral("Gerando boleto...")
                                                                     : QStringLiteral("Gerando cobrança PIX...")));
  auto mensagem = std::make_shared<QString>();
  auto cobrar = Cobrar;
  const QString alvo = acao == QStringLiteral("excluir") ? id : FDetalhe.Dados.Idpk;
  const QString descricao = edtDescricaoCobranca->text();
  // The due date the "Data do vencimento:" line shows.
  const QDate venc = FDetalhe.Dados.DataVencimento;
  QPointer<TFrmContasReceberDetalhes> eu(this);
  auto sincronizar = Sincronizar;
  const bool boleto = tipo == QStringLiteral("boleto");
  const std::string operacao = acao == QStringLiteral("excluir") ? (boleto ? "ExcluirBoleto" : "ExcluirPixCobranca")
                                                                 : (boleto ? "GerarBoleto" : "GerarPixCobranca");
  sale::ContextoVenda* ctx = &ctx_;
  auto falha = std::make_shared<std::exception_ptr>();
  core::TMyThread::Anonymous(
      [=] {
        // What the server call (or the storing of its answer) raises ends the worker with no toast and
        // nothing written; it is logged under the operation's name back on the main thread.
        try {
          *mensagem = cobrar(acao, tipo, alvo, conta, descricao, venc);
        } catch (...) {
          *falha = std::current_exception();
        }
      },
      [eu, mensagem, sincronizar, ctx, operacao, falha] {
        if (*falha) {
          try {
            std::rethrow_exception(*falha);
          } catch (const std::exception& e) {
            ctx->Registrar(e, operacao.c_str(), "frame.contas.receber.detalhes");
          } catch (...) {
            ctx->Registrar(std::runtime_error("Exceção desconhecida."), operacao.c_str(), "frame.contas.receber.detalhes");
          }
        }
        sale::FecharAguardandoTela();
        if (eu) {
          if (!mensagem->isEmpty()) eu->ctx_.Aviso(*mensagem, "erro", 5);
          eu->ListarCobrancas();
        }
        // Issued, removed or refused: the manual synchronisation brings the server's state down.
        if (sincronizar) sincronizar();
      });
}

void TFrmContasReceberDetalhes::btnVoltarTap() {
  hide();
  if (OnClose) QTimer::singleShot(0, this, [this] { OnClose(); });
}

void TFrmContasReceberDetalhes::btnAbrirOrigemTap() {
  if (FDetalhe.OrigemTipo.isEmpty() || FDetalhe.OrigemNumero.isEmpty()) return;
  const std::string numero = FDetalhe.OrigemNumero.toStdString();
  const bool nfce = FDetalhe.OrigemTipo == QStringLiteral("NFCE");
  const auto abrir = AbrirRota ? AbrirRota : [](const std::string& r, const kv::shell::Json& p) { sale::AbrirRotaTela(r, p); };
  btnVoltarTap();
  if (nfce)
    abrir("ROUTE/CUPOMFISCALLISTAGEM", kv::shell::Json{{"acao", "visualizar_nfce"}, {"nfce_numero", numero}});
  else
    abrir("ROUTE/VENDAS", kv::shell::Json{{"acao", "visualizar_venda"}, {"venda_numero", numero}});
}

void AbrirDetalhesContaReceber(const QString& idpk) {
  static QPointer<TFrmContasReceberDetalhes> aberto;
  if (aberto) aberto->deleteLater();
  auto* j = kv::shell::TFrmBackGround::Instance();
  QWidget* camada = j ? j->CamadaSobreposicao() : nullptr;
  if (!camada) return;
  auto* d = new TFrmContasReceberDetalhes(sale::ContextoPrograma(), camada);
  d->setGeometry(camada->rect());
  d->OnClose = [d] { core::ExecutarComTag("FecharFContaReceberDetalhes", "frame.conta.receber", [d] { d->deleteLater(); }); };
  d->Cobrar = [](const QString& acao, const QString& tipo, const QString& id, const QString& conta,
                 const QString& descricao, const QDate& vencimento) -> QString {
    auto& eng = kv::sync::Sincronizacao();
    kv::sync::SincronizacaoService().PrepararEnvio();
    TCobrancasConta c(sale::ContextoPrograma(), eng);
    return acao == QStringLiteral("emitir") ? c.Emitir(tipo, id, conta, descricao, vencimento) : c.Excluir(tipo, id);
  };
  d->Sincronizar = [] {
    if (auto* janela = kv::shell::TFrmBackGround::Instance()) janela->btnSincronizarClick();
  };
  d->AbrirPdfBoleto = [](const QString& boleto, const QString& link) {
    // Not downloaded before: only with a connection, which warns by itself when there is none.
    const QString arquivo = ObterArquivoPdfBoleto(QString::fromStdString(core::DataFolder()), boleto, link,
                                                  [] { return core::TemInternet(true); });
    if (!arquivo.isEmpty())
      QDesktopServices::openUrl(QUrl::fromLocalFile(arquivo));
    else
      sale::ContextoPrograma().Aviso(QStringLiteral("Arquivo PDF não encontrado!"), "aviso", 5);
  };
  const bool aberta = core::ExecutarComTag("ContaReceberTap/FContaReceberDetalhes", "frame.conta.receber", [&] {
    d->show();
    d->raise();
    d->AbrirDetalhesContaReceber(idpk);
  });
  if (aberta)
    aberto = d;
  else
    d->deleteLater();
}

}  // namespace kv::backoffice

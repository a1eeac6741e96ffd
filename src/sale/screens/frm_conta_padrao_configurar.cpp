#include "sale/screens/frm_conta_padrao_configurar.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include "sale/screens/campos_pagamento.h"

namespace kv::sale {

namespace {

constexpr const char* kUnidadeFrmContaPadraoConfigurar = "frame.conta.padrao.configurar";

QLabel* RotuloLongo(const QString& t, const char* objeto, QWidget* p) {
  QLabel* l = Rotulo(t, objeto, p);
  l->setWordWrap(true);
  return l;
}

}  // namespace

TFrmContaPadraoConfigurar::TFrmContaPadraoConfigurar(ContextoVenda& ctx, const kv::core::TAtalhosGerais& gerais,
                                                     QWidget* anchor)
    : TSobreposicaoVenda(anchor, 560), ctx_(ctx), contas_(ctx) {
  setObjectName(QStringLiteral("FrmContaPadraoConfigurar"));
  txtInstrucao = RotuloLongo(QString(), "tituloSobreposicao", Cartao());
  txtTitulo = RotuloLongo(QString(), "textoSecundario", Cartao());
  txtQtdeContas = Rotulo(QString(), "rotuloCampoVenda", Cartao());
  Corpo()->addWidget(txtInstrucao);
  Corpo()->addWidget(txtTitulo);
  Corpo()->addWidget(txtQtdeContas);
  auto* rolagem = new QScrollArea(Cartao());
  rolagem->setObjectName(QStringLiteral("rolagemContaPadrao"));
  rolagem->setWidgetResizable(true);
  rolagem->setFixedHeight(280);
  auto* conteudo = new QWidget(rolagem);
  FLista = new QVBoxLayout(conteudo);
  FLista->setContentsMargins(0, 0, 0, 0);
  FLista->setSpacing(4);
  FLista->addStretch();
  conteudo->setObjectName(QStringLiteral("conteudoListaPagamento"));
  rolagem->setWidget(conteudo);
  rolagem->viewport()->setAutoFillBackground(false);
  Corpo()->addWidget(rolagem);
  auto* voltar = BotaoVenda(ComAtalho(QStringLiteral("Voltar"), gerais.AtalhoCadastrar), QStringLiteral("btnCancelar"), Cartao());
  Corpo()->addWidget(voltar);
  connect(voltar, &QPushButton::clicked, this, [this] { btnVoltarClick(); });
  auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
  f1->setContext(Qt::WidgetWithChildrenShortcut);
  connect(f1, &QShortcut::activated, this, [this] { btnVoltarClick(); });
  AoCancelar = [this] { btnVoltarClick(); };
}

QString TFrmContaPadraoConfigurar::Titulo() const { return txtTitulo->text(); }
QString TFrmContaPadraoConfigurar::Quantidade() const { return txtQtdeContas->text(); }

void TFrmContaPadraoConfigurar::SelecionarContaPadrao(const QString& tipo) {
  FTipo = tipo;
  Mostrar();
  setFocus();
  Listar();
}

void TFrmContaPadraoConfigurar::Listar() {
  for (auto* c : FChaves) {
    QWidget* cartao = c->parentWidget();
    FLista->removeWidget(cartao);
    delete cartao;
  }
  FChaves.clear();
  const bool caixa = FTipo == QLatin1String("caixa");
  try {
    QString padrao;
    std::vector<std::pair<QString, QString>> linhas;  // description, detail
    if (caixa) {
      txtInstrucao->setText(QStringLiteral("Ative uma conta caixa!"));
      txtTitulo->setText(QStringLiteral("É necessário ativar uma \"conta caixa\" padrão para movimentar o financeiro."));
      FContas = contas_.ContasCaixa();
      padrao = contas_.ContaCaixaPadrao();
      txtQtdeContas->setText(QString::number(FContas.size()) + QStringLiteral(" Conta(s) encontrada(s)"));
      for (const auto& c : FContas) linhas.emplace_back(c.Descricao, QString());
    } else {
      txtInstrucao->setText(QStringLiteral("Ative uma maquinha POS!"));
      txtTitulo->setText(QStringLiteral("É necessário ativar uma maquininha POS padrão para gerar cobranças no cartão."));
      FMaquininhas = contas_.Maquininhas();
      padrao = contas_.MaquininhaPadrao();
      txtQtdeContas->setText(QString::number(FMaquininhas.size()) + QStringLiteral(" Maquininha(s) encontrada(s)"));
      for (const auto& m : FMaquininhas)
        linhas.emplace_back(m.Descricao, m.Email + QStringLiteral(" · ") +
                                             (m.Status == 2 ? QStringLiteral("ATIVO NO KORVESSA WEB")
                                              : m.Status == 1 ? QStringLiteral("INATIVO")
                                                              : QString()));
    }
    for (size_t i = 0; i < linhas.size(); ++i) {
      auto* cartao = new QFrame(FLista->parentWidget());
      cartao->setObjectName(QStringLiteral("cardContaPadrao"));
      auto* l = new QHBoxLayout(cartao);
      l->setContentsMargins(12, 6, 12, 6);
      auto* textos = new QVBoxLayout;
      textos->addWidget(Rotulo(linhas[i].first, "textoDestaque", cartao));
      if (!linhas[i].second.isEmpty()) textos->addWidget(Rotulo(linhas[i].second, "textoSecundario", cartao));
      l->addLayout(textos, 1);
      const QString id = caixa ? FContas[i].Idpk : FMaquininhas[i].Idpk;
      const bool ativo = !padrao.isEmpty() && id == padrao;
      auto* chave = new QCheckBox(ativo ? QStringLiteral("Habilitado") : QStringLiteral("Desabilitado"), cartao);
      chave->setObjectName(QStringLiteral("SwContaAtivada"));
      chave->setChecked(ativo);
      chave->setCursor(Qt::PointingHandCursor);
      // The only cash account, already the default, cannot be switched off here.
      if (caixa && ativo && linhas.size() == 1) chave->setEnabled(false);
      l->addWidget(chave);
      const int indice = static_cast<int>(i);
      connect(chave, &QCheckBox::clicked, this, [this, indice](bool marcado) { Alternar(indice, marcado); });
      FLista->insertWidget(FLista->count() - 1, cartao);
      FChaves.push_back(chave);
    }
  } catch (const std::exception& e) {
    ctx_.Registrar(e, caixa ? "ListarContasCaixa" : "ListarMaquininhasPos", kUnidadeFrmContaPadraoConfigurar);
  }
}

void TFrmContaPadraoConfigurar::Alternar(int i, bool ativar) {
  if (i < 0 || i >= static_cast<int>(FChaves.size())) return;
  QCheckBox* chave = FChaves[i];
  const bool caixa = FTipo == QLatin1String("caixa");
  try {
    if (caixa) {
      contas_.DefinirContaCaixa(ativar ? FContas[i].Idpk : QString());
    } else {
      contas_.DefinirMaquininha(ativar ? FMaquininhas[i].Idpk : QString());
    }
  } catch (const std::exception& e) {
    chave->setChecked(!ativar);
    ctx_.Aviso((caixa ? QStringLiteral("Não foi possível salvar a conta caixa padrão.")
                      : ativar ? QStringLiteral("Não foi possível ativar o POS no banco de dados.")
                               : QStringLiteral("Não foi possível destivar o POS no banco de dados.")) +
                   QStringLiteral("\r\n") + QString::fromUtf8(e.what()),
               "erro", 5);
    ctx_.Registrar(e, caixa ? (ativar ? "AtivarContaCaixaTap1" : "AtivarContaCaixaTap2")
                            : (ativar ? "AtivarPosTap/Ativar" : "AtivarPosTap/Desativar"),
                   kUnidadeFrmContaPadraoConfigurar);
    return;
  }
  chave->setText(ativar ? QStringLiteral("Habilitado") : QStringLiteral("Desabilitado"));
  if (RecarregarConfiguracoes) RecarregarConfiguracoes();
  if (!caixa) {
    if (ativar && AutenticarMaquininha) {
      const bool ok = AutenticarMaquininha(FMaquininhas[i]);
      ctx_.Aviso(ok ? QStringLiteral("Maquininha ativada") : QStringLiteral("Não foi possível ativar a maquininha"),
                 ok ? "aplicado" : "erro", 3);
    } else if (!ativar && LimparMaquininha) {
      LimparMaquininha();
    }
    Listar();
  }
}

void TFrmContaPadraoConfigurar::btnVoltarClick() {
  FecharDepois([this] {
    if (AoFechar) AoFechar();
  });
}

}  // namespace kv::sale

// The message overlay: a dimmed backdrop over the whole window with a centred card holding a yes/no
// question or a one-button notice, answered by tapping or with Enter and Esc.
//
// Invariants: the yes or no closure runs before the overlay closes and the close closure after it; a
// question or notice opened from inside an answer's closure stays shown (the close that follows belongs to
// the first message and is skipped); in a notice Esc does nothing. Before the main window can show it,
// the platform's message box is used and no closure is called. Main thread only.
#pragma once

#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;
class QFrame;
class QAction;

namespace kv::shell {

using TProc = std::function<void()>;

class TFrmMensagemPergunta : public QWidget {
  Q_OBJECT
 public:
  explicit TFrmMensagemPergunta(QWidget* layer);

  void Pergunta(const QString& msg, TProc sim, TProc nao, TProc fechar, const QString& captionSim,
                const QString& captionNao);
  void Aviso(const QString& msg, TProc fechar, const QString& caption, const QString& tipo);

  void ActSim();   // Enter
  void ActNao();   // Esc (questions only)
  // Handles Enter and Esc while shown; true when the key was used.
  bool Tecla(int key);

  bool EhPergunta() const { return FPergunta; }
  QString Mensagem() const;
  QString CaptionSim() const;
  QString CaptionNao() const;
  QString CaptionFechar() const;
  int AlturaCartao() const;
  QString IconeAtual() const { return FIcone; }
  int RedesenhosFundo() const { return FRedesenhosFundo; }  // the backdrop's redraws after a show

 protected:
  void resizeEvent(QResizeEvent*) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void Preparar(const QString& msg);
  void Mostrar();
  void Fechar();
  void Responder(TProc& slot);
  void MostrarIcone(QLabel* icone, const QColor& cor);

  QWidget* rctBackground;  // the dimmed backdrop filling the frame
  QFrame* rctMsg;
  QWidget* rcCabecalho;
  QLabel* svgTipoPergunta;
  QLabel* svgTipoAfirmativo;
  QLabel* svgTipoErro;
  QWidget* rctFundoBotoes;
  // Enter answers yes (or closes a notice), Esc answers no; the keys reach them through Tecla.
  QObject* actAtalhosPergunta;
  QAction* FActSim;
  QAction* FActNao;
  QLabel* txtMensagem;
  QWidget* lySimples;
  QWidget* lyComposto;
  QPushButton* btnFechar;
  QPushButton* btnSim;
  QPushButton* btnNao;
  TProc FSim, FNao, FFechar;
  bool FPergunta = false;
  unsigned FGeracao = 0;
  int FRedesenhosFundo = 0;
  QString FIcone;
};

// The overlay of the main window; the platform's message box before the main window is ready.
void MyShowMessage(const QString& msg, TProc sim, TProc nao, TProc fechar = nullptr,
                   const QString& captionSim = QStringLiteral("Sim"), const QString& captionNao = QStringLiteral("Não"));
void MyShowMessage(const QString& msg, TProc fechar, const QString& caption = QStringLiteral("Fechar"),
                   const QString& tipo = QStringLiteral("informacao"));
bool ExisteMensagemPerguntaAberta();

}  // namespace kv::shell

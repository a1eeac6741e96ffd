// The splash: the first screen of every run. It shows the brand and a status line while a worker
// checks the runtime files, the repository's version and the database version, then carries out the
// start-up decision on the main thread. With missing runtime files it stays, showing its error.
#pragma once

#include <QColor>

#include "shell/inicializacao.h"
#include "shell/screens/frm_pai.h"

class QLabel;

namespace kv::shell {

class TSpinner;

class TFrmSplash : public TFrmPai {
  Q_OBJECT
 public:
  explicit TFrmSplash(QWidget* parent = nullptr);

  void FrameEnter() override;
  bool HasKeyUp() const override { return true; }
  void FrameKeyUp(int& key, int modifiers) override;

  void LoadSystem();
  QString Status() const;
  bool ErroVisivel() const;
  // The spinner turns while the start-up still works.
  bool Carregando() const;
  bool Concluido() const { return FConcluido; }
  TDecisaoInicio Decisao() const { return FDecisao; }

  // The pauses of the entry (300 ms) and of the start-up task (1,000 ms); tests shorten them.
  static int EsperaEntradaMs;
  static int EsperaInicialMs;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void SetStatus(const QString& s);
  // Places the status line on the bottom of the logo's box, centred, as wide as its text.
  void PosicionarInfo();
  // The decision, as soon as the checks are done (the company's load starts then)...
  void Decidir(const TDadosInicio& dados);
  // ...and what it shows, once the pause is over.
  void Concluir(const TDadosInicio& dados);

  QWidget* lyControll;
  QLabel* svgLogo;
  QLabel* txtInfo;
  QLabel* txtErro;
  QColor FCorFundo = Qt::white;
  TSpinner* aiLoading;
  QWidget* lyInfo;
  bool FIniciado = false;
  bool FConcluido = false;
  TDecisaoInicio FDecisao;
};

}  // namespace kv::shell

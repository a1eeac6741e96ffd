// The on-screen keypad's rules, without its drawing: the input formats with their titles, extra keys and
// font sizes; the starting value taken from the edited control's text; typing; the text written back on
// "Confirmar"; and, for the document formats, the display pattern and whether the value is complete.
//
// Invariants: in the value format every key is appended and the typed text is shown unchanged;
// "Confirmar" writes "0" for anything that does not read as a non-zero pt-BR number. A control showing
// letters (a document such as an alphanumeric CNPJ, not an amount in "R$") starts from its letters and
// digits and, untouched, is written back exactly as it was. The document formats hold digits only, at
// most the pattern's count.
#pragma once

#include <QString>

namespace kv::shell {

enum class TTecTypeFormat { ttFloat, ttInteger, ttCPF, ttCNPJ, ttCelular, ttTelefone, ttData, ttCEP };

class TTecModel {
 public:
  static QString Titulo(TTecTypeFormat f);
  static QString TeclaExtra(TTecTypeFormat f);
  static int FonteValor(TTecTypeFormat f);
  static bool FormatoDocumento(TTecTypeFormat f);

  // Reads pt-BR numbers as typed on the keypad or shown by controls ("1.234,50", "15,5", "12").
  static bool LerNumeroPtBr(const QString& text, double* value);
  // Starting value of the value format from a control's text ("R$ 5,00" -> "5", "0,00" -> "").
  static QString ValorInicial(const QString& controlText);

  static bool CpfValido(const QString& digits);
  static bool CnpjValido(const QString& digits);

  void Abrir(TTecTypeFormat format, const QString& controlText, int casasDecimais = 2);

  // A digit key or the extra key: appended to the value shown (a value 15,5 and the key 2 give 15,52).
  void Digitar(const QString& keyText);
  void Apagar();                         // the delete key
  void Limpar();                         // a long tap on the delete key

  TTecTypeFormat Formato() const { return FFormat; }
  const QString& Valor() const { return FValue; }
  const QString& ValorOriginal() const { return FOriginal; }
  QString Exibicao() const;  // what the keypad shows
  bool Completo() const;     // document formats: the value meets the format's rule
  QString TextoConfirmado() const;  // what "Confirmar" writes into the control
  int CasasDecimais() const { return FCasasDecimais; }
  int FonteTeclaExtra() const { return FCasasDecimais >= 6 ? 32 : 42; }

 private:
  int MaxDigitos() const;
  static bool TemLetras(const QString& controlText);
  TTecTypeFormat FFormat = TTecTypeFormat::ttFloat;
  QString FValue;
  QString FOriginal;
  int FCasasDecimais = 2;
  bool FTexto = false;  // the value format opened on a text with letters
  QString FInicio;      // that text's letters and digits, as the value started
};

// Whether the machine has a physical keyboard: a key device with auto-repeat among the input devices
// (a power button does not count). KORVESSA_TECLADO_FISICO ("S"/"N") overrides it.
bool ExisteTecladoFisico();

}  // namespace kv::shell

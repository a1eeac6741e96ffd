// Cheques, images and stored logos of the receipt-printer component.
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <thread>

#include "printing/krv_codepage.h"
#include "printing/krv_pos_cheques.h"
#include "printing/krv_pos_image.h"
#include "printing/krv_pos_printer.h"

namespace kv::printing {

namespace {

using S = TKrvPosTipoStatus;
using Op = TKrvPosOperacaoCheque;

// Indexed by month minus one: March is `kMeses[2]`.
const char* kMeses[] = {"Janeiro", "Fevereiro", "Março",    "Abril",   "Maio",     "Junho",
                        "Julho",   "Agosto",    "Setembro", "Outubro", "Novembro", "Dezembro"};

// "1.234,50"
std::string Moeda(double v) {
  // Works in whole cents, so rounding happens once and carries into the integer part: 0.999
  // becomes 100 cents and prints "1,00".
  long long c = std::llround(std::fabs(v) * 100.0);
  std::string inteiros = std::to_string(c / 100);
  std::string r;
  int n = 0;
  for (int i = static_cast<int>(inteiros.size()) - 1; i >= 0; --i) {
    r.insert(r.begin(), inteiros[i]);
    // Digits are inserted from the right. For 1234 the dot comes after "234"; `i > 0` prevents a
    // leading one, so 123 stays "123".
    if (++n % 3 == 0 && i > 0) r.insert(r.begin(), '.');
  }
  char cent[4];
  std::snprintf(cent, sizeof cent, "%02lld", c % 100);
  return (v < 0 ? "-" : "") + r + "," + cent;
}

// The program's plain number format: decimal comma, no thousands separator, no trailing zeros.
std::string Numero(double v) {
  char b[64];
  // Up to 15 significant digits hide binary residue: 0.1 is written "0,1" and 1234.50 becomes
  // "1234,5".
  std::snprintf(b, sizeof b, "%.15g", v);
  std::string s = b;
  for (char& c : s)
    if (c == '.') c = ',';
  return s;
}

}  // namespace

// Waits until the printer reports the slip at top of form. Returns true when it got there and
// false when the wait was cancelled or could not begin: unreadable port, cheque support not
// confirmed, or a printer that is not awaiting a slip. The loop has no time limit of its own and
// ends at top of form or on cancellation.
bool TKrvPosPrinter::AguardarCheque(TKrvPosOperacaoCheque operacao) {
  if (!PodeLerDaPorta() || TemCheque() != 1) return false;
  TKrvPosPrinterStatus st;
  posPrinter_->LerStatus(st);
  if (!st.Tem(S::stAguardandoSlip)) return false;
  cancelarEspera_ = false;
  auto avisar = [&](Op op) {
    // The handler receives `cancelarEspera_` by reference, so it can stop the wait by setting the
    // argument or by calling `EjetarCheque`, which sets the same field.
    if (OnAguardarCheque) OnAguardarCheque(st, op, cancelarEspera_);
  };
  // One round runs even when the first reading already shows top of form.
  do {
    auto inicio = std::chrono::steady_clock::now();
    avisar(operacao);
    if (!cancelarEspera_) {
      // Between status readings the handler is called about every 50 ms for half a second, so a
      // cancellation is noticed quickly without querying the printer each time.
      while (!cancelarEspera_ && std::chrono::steady_clock::now() - inicio < std::chrono::milliseconds(500)) {
        avisar(Op::agcSleep);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      // Starts from an empty set, so no flag of the previous reading survives into the loop
      // condition.
      st = TKrvPosPrinterStatus();
      posPrinter_->LerStatus(st);
    }
  } while (!cancelarEspera_ && !st.Tem(S::stTOF));
  // Copied before the final notices, because the handler can still change the field through its
  // reference; the return value must reflect how the loop ended.
  bool cancelado = cancelarEspera_;
  if (cancelado) {
    avisar(Op::agcCancelado);
    EjetarCheque();
  } else {
    avisar(Op::agcConcluido);
  }
  // Clears the flag that `EjetarCheque` raised, so it is not left set after the wait.
  cancelarEspera_ = false;
  return !cancelado;
}

// Returns the commands that open page mode over the cheque area. The values are stored in
// `ConfigModoPagina`, replacing the caller's, and must be in place before the configuration
// command is built, since none is passed to it.
ByteString TKrvPosPrinter::RegiaoCheque() {
  ByteString r = posPrinter_->Cmd.LigaModoPagina;
  ConfigModoPagina.EspacoEntreLinhas = 0;
  ConfigModoPagina.Direcao = TKrvPosDirecao::dirBaixoParaTopo;
  ConfigModoPagina.Esquerda = 0;
  ConfigModoPagina.Topo = 0;
  ConfigModoPagina.Largura = 540;
  ConfigModoPagina.Altura = 858;
  return r + posPrinter_->ComandoConfiguraModoPagina();
}

ByteString TKrvPosPrinter::TextoNaPosicaoCheque(const std::string& texto, TKrvPoint pos) {
  const TKrvPoint dim = cheques_->Dimensao;
  TKrvPoint p;
  // Coordinates are counted from the far edge, hence the subtraction, and then scaled. A distance
  // of 10 in X gives 56.5, cut to 56; 11 in Y gives 68.2, cut to 68. A position at or beyond the
  // edge is held at distance 1.
  p.X = static_cast<int32_t>(std::trunc(std::max(dim.X - pos.X, 1) * 5.65));
  p.Y = static_cast<int32_t>(std::trunc(std::max(dim.Y - pos.Y, 1) * 6.2));
  return posPrinter_->ComandoPosicionaModoPagina(p) + DecodificarTags(CodificarPaginaDeCodigo(Utf8ParaCp1252(texto))) +
         posPrinter_->Cmd.PuloDeLinha;
}

void TKrvPosPrinter::ImprimirCheque(int32_t codBanco, double valor, int ano, int mes, int dia,
                                    const std::string& favorecido, const std::string& cidade,
                                    const std::string& complemento, bool lerCMC7, int segundosEspera) {
  char data[16];
  std::snprintf(data, sizeof data, "%02d/%02d/%04d", dia, mes, ano);
  GravarLog("ImprimirCheque( " + std::to_string(codBanco) + ", " + Numero(valor) + ", " + data + ", " + favorecido +
            ", " + cidade + ", " + complemento + ", " + (lerCMC7 ? "LerCMC7" : "NaoLerCMC7") + ", " +
            std::to_string(segundosEspera) + " )");
  // Just a definite "no" stops here. Where the capability cannot be read the value is -1 and
  // printing goes on.
  if (TemCheque() == 0) throw EPosPrinterException("Sem Impressora de Cheques");
  bool lerLinha = lerCMC7 && PodeLerDaPorta() && TemMICR() == 1;
  // Pending receipt lines are dropped; `ImprimirCmd` would otherwise print them ahead of the
  // cheque.
  buffer_.Clear();
  ImprimirCmd(posPrinter_->ComandoCarregaCheque(lerLinha, static_cast<uint8_t>(segundosEspera)));
  if (lerLinha) {
    // When the wait does not succeed, the method returns without printing and without an
    // exception.
    if (!AguardarCheque(Op::agcImpressao)) return;
    try {
      int32_t lido = BancoDoCMC7(LeituraCheque());
      // The bank read from the cheque itself takes precedence over the caller's. A negative result
      // or a failed reading keeps the code that was passed in.
      if (lido >= 0 && lido != codBanco) {
        GravarLog("   Usando CodBanco " + std::to_string(lido) + ", lido do CMC7");
        codBanco = lido;
      }
    } catch (...) {
    }
  }
  const TKrvPosCheque* c = cheques_->FindPosCheque(codBanco, true);
  if (!c) throw EPosPrinterException("Erro ao ler coordenadas do Banco: " + std::to_string(codBanco));
  // The lookup may answer with another bank's layout; the log records which one was used.
  if (c->CodBanco != codBanco)
    GravarLog("   Banco " + std::to_string(codBanco) + " nao encontrado, usando Banco: " + std::to_string(c->CodBanco));
  // A month outside 1 to 12 leaves the field blank instead of reading past the table.
  std::string mesNome = mes >= 1 && mes <= 12 ? kMeses[mes - 1] : "";
  char diaTxt[8], anoTxt[8];
  std::snprintf(diaTxt, sizeof diaTxt, "%02d", dia);
  std::snprintf(anoTxt, sizeof anoTxt, "%04d", ano);
  ByteString r = RegiaoCheque();
  // The amount is enclosed in "#": 1234.5 is printed as "#1.234,50#".
  r += TextoNaPosicaoCheque("#" + Moeda(valor) + "#", c->Valor);
  r += TextoNaPosicaoCheque("#" + ValorPorExtenso(valor) + "#", c->Extenso);
  r += TextoNaPosicaoCheque(favorecido, c->Favorecido);
  r += TextoNaPosicaoCheque(cidade, c->Cidade);
  r += TextoNaPosicaoCheque(diaTxt, c->Dia);
  r += TextoNaPosicaoCheque(mesNome, c->Mes);
  r += TextoNaPosicaoCheque(anoTxt, c->Ano);
  r += TextoNaPosicaoCheque(complemento, c->Complemento);
  // The page is printed while page mode is still on; then the mode is left, and the page feed
  // follows. The whole cheque goes out as one command string.
  r += posPrinter_->Cmd.ImprimePagina + posPrinter_->Cmd.DesligaModoPagina + posPrinter_->Cmd.PuloDePagina;
  ImprimirCmd(r);
}

void TKrvPosPrinter::ImprimirTextoCheque(int32_t x, int32_t y, const std::string& texto, bool aguardaCheque,
                                         int segundosEspera) {
  GravarLog("ImprimirTextoCheque( " + std::to_string(x) + ", " + std::to_string(y) + ", " + texto + " )");
  if (TemCheque() == 0) throw EPosPrinterException("Sem Impressora de Cheques");
  buffer_.Clear();
  ImprimirCmd(posPrinter_->ComandoCarregaCheque(false, static_cast<uint8_t>(segundosEspera)));
  // Waiting needs a port that can be read. Without one, the text is sent at once even if
  // `aguardaCheque` is set.
  if (aguardaCheque && PodeLerDaPorta() && !AguardarCheque(Op::agcImpressao)) return;
  ByteString r = RegiaoCheque() + TextoNaPosicaoCheque(texto, TKrvPoint{x, y}) + posPrinter_->Cmd.ImprimePagina +
                 posPrinter_->Cmd.DesligaModoPagina + posPrinter_->Cmd.PuloDePagina;
  ImprimirCmd(r);
}

void TKrvPosPrinter::EjetarCheque() {
  GravarLog("EjetarCheque");
  ImprimirCmd(posPrinter_->ComandoEjetarCheque());
  // Also ends a wait in progress when called from the `OnAguardarCheque` handler.
  cancelarEspera_ = true;
}

void TKrvPosPrinter::LerCMC7(bool aguardaCheque, int segundosEspera) {
  GravarLog("LerCMC7");
  if (!PodeLerDaPorta())
    throw EPosPrinterException(std::string("Leitura de Informações não disponível na porta: ") +
                               DeviceTypeNome(device_.Tipo()));
  // An unknown capability (-1) is let through; just a reported absence of the reader is an error.
  if (TemMICR() == 0) throw EPosPrinterException("Sem leitor MICR");
  ImprimirCmd(posPrinter_->ComandoLerCMC7(static_cast<uint8_t>(segundosEspera)));
  // Starts the reading and may wait for it, but returns no data: the line is fetched separately
  // with `LeituraCheque`.
  if (aguardaCheque) AguardarCheque(Op::agcLerCMC7);
}

ByteString TKrvPosPrinter::LeituraCheque() {
  GravarLog("GetLeituraCheque");
  return posPrinter_->LeituraCheque();
}

void TKrvPosPrinter::ImprimirImagemStream(const ByteString& bmp) {
  GravarLog("ImprimirImagemStream( " + std::to_string(bmp.size()) + " bytes )");
  ImprimirCmd(posPrinter_->ComandoImprimirImagemStream(bmp));
}

void TKrvPosPrinter::ImprimirImagemArquivo(const std::string& arquivo) {
  // An unsuitable file is logged and skipped without an exception, so the caller gets no direct
  // sign that nothing was printed.
  if (!ValidaLogoBmp(arquivo)) {
    GravarLog("ImprimirImagemArquivo( " + arquivo + " ) é inválido");
    return;
  }
  GravarLog("ImprimirImagemArquivo( " + arquivo + " )");
  ImprimirCmd(posPrinter_->ComandoImprimirImagemArquivo(arquivo));
}

void TKrvPosPrinter::ImprimirImagemRasterStr(const ByteString& raster, int32_t largura, int32_t altura) {
  GravarLog("ImprimirImagemRasterStr( " + std::to_string(raster.size()) + " bytes, " + std::to_string(largura) + ", " +
            std::to_string(altura) + " )");
  ImprimirCmd(posPrinter_->ComandoImprimirImagemRasterStr(raster, largura, altura));
}

void TKrvPosPrinter::ImprimirLogo(int akc1, int akc2, int fatorX, int fatorY) {
  GravarLog("ImprimirLogo( " + std::to_string(akc1) + ", " + std::to_string(akc2) + ", " + std::to_string(fatorX) +
            ", " + std::to_string(fatorY) + " )");
  // Negative arguments keep the stored setting; others overwrite `ConfigLogo` and remain for later
  // calls. They are stored before `ComandoLogo`, which receives no arguments.
  if (akc1 >= 0) ConfigLogo.KeyCode1 = static_cast<uint8_t>(akc1);
  if (akc2 >= 0) ConfigLogo.KeyCode2 = static_cast<uint8_t>(akc2);
  if (fatorX >= 0) ConfigLogo.FatorX = static_cast<uint8_t>(fatorX);
  if (fatorY >= 0) ConfigLogo.FatorY = static_cast<uint8_t>(fatorY);
  ImprimirCmd(posPrinter_->ComandoLogo());
}

void TKrvPosPrinter::GravarLogoStream(const ByteString& bmp, int akc1, int akc2) {
  // The key codes chosen here stay in `ConfigLogo`, so a later `ImprimirLogo()` without arguments
  // uses the same pair.
  if (akc1 >= 0) ConfigLogo.KeyCode1 = static_cast<uint8_t>(akc1);
  if (akc2 >= 0) ConfigLogo.KeyCode2 = static_cast<uint8_t>(akc2);
  GravarLog("GravarLogoStream( " + std::to_string(bmp.size()) + " bytes, " + std::to_string(akc1) + ", " +
            std::to_string(akc2) + " )");
  ImprimirCmd(posPrinter_->ComandoGravarLogoStream(bmp));
}

void TKrvPosPrinter::GravarLogoArquivo(const std::string& arquivo, int akc1, int akc2) {
  if (akc1 >= 0) ConfigLogo.KeyCode1 = static_cast<uint8_t>(akc1);
  if (akc2 >= 0) ConfigLogo.KeyCode2 = static_cast<uint8_t>(akc2);
  // Logs the arguments as passed: -1 means that the stored key code is being used.
  GravarLog("GravarLogoArquivo( " + arquivo + ", " + std::to_string(akc1) + ", " + std::to_string(akc2) + " )");
  ImprimirCmd(posPrinter_->ComandoGravarLogoArquivo(arquivo));
}

void TKrvPosPrinter::ApagarLogo(int akc1, int akc2) {
  if (akc1 >= 0) ConfigLogo.KeyCode1 = static_cast<uint8_t>(akc1);
  if (akc2 >= 0) ConfigLogo.KeyCode2 = static_cast<uint8_t>(akc2);
  GravarLog("ApagarLogo( " + std::to_string(akc1) + ", " + std::to_string(akc2) + " )");
  ImprimirCmd(posPrinter_->ComandoApagarLogo());
}

bool TKrvPosPrinter::ValidaLogoBmp(const std::string& arquivo) const {
  // Surrounding blanks are ignored: in " logo.bmp " the first and last kept positions are 1 and 8,
  // giving 8 characters. A name made of blanks alone is rejected.
  size_t a = arquivo.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return false;
  std::string nome = arquivo.substr(a, arquivo.find_last_not_of(" \t\r\n") - a + 1);
  struct stat st {};
  // Folders and other entries that are not regular files are refused before opening.
  if (stat(nome.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  std::ifstream f(nome, std::ios::binary);
  if (!f) return false;
  char cab[30] = {};
  f.read(cab, sizeof cab);
  // Passes on just the bytes actually read, so a file shorter than 30 bytes is judged by its real
  // content, not by the zero padding.
  return EhBMP(ByteString(cab, static_cast<size_t>(f.gcount())), true);
}

}  // namespace kv::printing

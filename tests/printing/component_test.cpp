// The receipt-printer component: activation, the initialisation prefix, copies, code pages, the
// buffer, the refusals, status and information read from scripted replies, vendor USB hooks, USB
// ids, cheques and the escaping of customers' texts inside layouts.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "printing/krv_pos_cheques.h"
#include "printing/krv_pos_hook.h"
#include "printing_test_util.h"
#include "support/test_env.h"

using namespace kv::printing;
using namespace kv::printing::test;
using M = TKrvPosPrinterModelo;
using S = TKrvPosTipoStatus;

namespace {

// Answers each request of a command set from a table; unknown requests get nothing.
void Roteiro(TKrvPosPrinter& p, std::map<ByteString, ByteString> respostas) {
  // The table is moved into the closure, so it lives as long as the responder does. Calling this
  // again on the same printer replaces the whole table and does not add to it, so requests
  // scripted earlier go unanswered afterwards.
  p.Device().Sink().Responder = [r = std::move(respostas)](const ByteString& pedido) {
    auto it = r.find(pedido);
    return it == r.end() ? ByteString() : it->second;
  };
}

// Returns the text of the exception that f throws, or "(nada)" when it throws none, so a refusal
// that fails to happen shows up as a readable mismatch. Only exceptions derived from
// std::exception are caught; anything else goes on to the test framework.
std::string Mensagem(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(nada)";
}

}  // namespace

TEST(PosPrinter, InitialisationPrefixIsSentOnce) {
  TKrvPosPrinter p;
  ConfigurarBalcao(p, M::ppEscPosEpson);
  p.Ativar();
  p.Imprimir("A");
  p.Imprimir("B");
  // The last argument is the number of copies. Three copies leave as three separate transmissions,
  // not one longer text, and zero copies on the next line send nothing, which is why no "D"
  // appears in the list below.
  p.Imprimir("C", false, true, true, 3);
  p.Imprimir("D", false, true, true, 0);
  EXPECT_EQ(p.Device().Sink().Envios, (std::vector<ByteString>{Hex("1B 32 'A'"), "B", "C", "C", "C"}));

  // A text that holds the sequence already gets no second copy; a bare reset gets none.
  TKrvPosPrinter q;
  ConfigurarBalcao(q, M::ppEscPosEpson);
  q.Ativar();
  q.ImprimirCmd(Hex("1B 40"));
  // The tag itself expands to the reset 1B 40, after which 1B 32 must follow again. The component
  // finds 1B 32 already in the text and adds none, so the bytes hold it once.
  q.Imprimir("</zera>X");
  EXPECT_EQ(q.Device().Sink().Envios, (std::vector<ByteString>{Hex("1B 40"), Hex("1B 40 1B 32 'X'")}));
  EXPECT_TRUE(q.Inicializada);
}

TEST(PosPrinter, PortControlOpensAndClosesEveryTransmission) {
  TKrvPosPrinter p;
  ConfigurarBalcao(p, M::ppEscPosEpson);
  p.ControlePorta = true;
  p.Imprimir("A");  // activates by itself
  EXPECT_TRUE(p.Ativo());
  p.Imprimir("B");
  auto& s = p.Device().Sink();
  // On a port that is not serial the printer may have been reset in between: prefix again.
  EXPECT_EQ(s.Envios, (std::vector<ByteString>{Hex("1B 32 'A'"), Hex("1B 32 'B'")}));
  // Two prints make two openings and two closings. The component's own Ativo() stays true between
  // them while the device's is false: being active here means ready to print, not holding an open
  // port.
  EXPECT_EQ(s.Aberturas, 2);
  EXPECT_EQ(s.Fechamentos, 2);
  EXPECT_FALSE(p.Device().Ativo());
}

TEST(PosPrinter, RefusalsLeaveTheBufferEmpty) {
  TKrvPosPrinter p;
  ConfigurarBalcao(p, M::ppEscPosEpson);
  p.Buffer().Add("linha");
  // Printing the buffer while inactive throws, and the line added before is dropped with the
  // refusal. If it stayed, it would come out ahead of the next receipt.
  EXPECT_EQ(Mensagem([&] { p.Imprimir(); }), "Não está Ativo");
  EXPECT_EQ(p.Buffer().Count(), 0);

  p.VerificarImpressora = true;
  // In the reply to 10 04 02, the 20 is the bit for printing stopped by paper end. In the first
  // reply, 16 has the drawer bit (value 4) set, so the drawer counts as closed and the paper is
  // the only reason to refuse.
  Roteiro(p, {{Hex("10 04 01"), Hex("16")}, {Hex("10 04 02"), Hex("20")}, {Hex("10 04 04"), Hex("00")}});
  p.Ativar();
  p.Buffer().Add("linha");
  EXPECT_EQ(Mensagem([&] { p.Imprimir(); }), "Impressora Sem Papel");
  EXPECT_EQ(p.Buffer().Count(), 0);

  TKrvPosPrinter e;
  // Logging with neither a log file nor a handler set must be harmless. The external model, by
  // contrast, needs an object attached first, so choosing it on a fresh component throws.
  e.GravarLog("x");
  EXPECT_EQ(Mensagem([&] { e.SetModelo(M::ppExterno); }), "Nenhum Modelo Externo atribuído");
}

TEST(PosPrinter, BufferLinesAndModelChanges) {
  TKrvPosPrinter p;
  ConfigurarBalcao(p, M::ppEscPosEpson);
  p.Ativar();
  p.Buffer().Add("um");
  p.Buffer().Add("dois");
  p.Buffer().Add("tres");
  // With no text given, the buffered lines are joined by 0A and the last one gets none. The second
  // argument of the later call, true, adds the closing line feed, hence 'x' 0A.
  p.Imprimir();
  p.Buffer().Add("x");
  p.Imprimir("", true);
  EXPECT_EQ(p.Device().Sink().Envios, (std::vector<ByteString>{Hex("1B 32 'um' 0A 'dois' 0A 'tres'"), Hex("'x' 0A")}));

  // Flushed as soon as the buffer holds more lines than LinhasBuffer.
  p.LinhasBuffer = 2;
  p.Buffer().Add("a");
  p.Buffer().Add("b");
  // The two transmissions counted are the prints above. Two buffered lines equal the limit and
  // stay where they are; the third exceeds it and all three leave in one transmission, without a
  // call to Imprimir.
  EXPECT_EQ(p.Device().Sink().Envios.size(), 2u);
  p.Buffer().Add("c");
  EXPECT_EQ(p.Device().Sink().Envios.back(), "a\nb\nc");

  p.SetModelo(M::ppEscPosEpson);
  EXPECT_TRUE(p.Ativo());  // the same model again changes nothing
  p.SetModelo(M::ppCustomPos);
  // A real change of model deactivates the component, so a caller must activate it again before
  // printing from the buffer.
  EXPECT_FALSE(p.Ativo());
  EXPECT_EQ(p.PosPrinter()->ModeloStr, "EscCustomPos");
}

TEST(PosPrinter, CodePagesAndColumns) {
  // Expected bytes for the UTF-8 text "ção" on each code page. Without a page the accents are
  // dropped and the letters kept; a letter the page lacks becomes '?', as with the ã on 437, which
  // has the ç at 87 but no ã.
  struct {
    TKrvPosPaginaCodigo pagina;
    const char* hex;
  } casos[] = {
      {TKrvPosPaginaCodigo::pcNone, "'cao'"},
      {TKrvPosPaginaCodigo::pcUTF8, "C3 A7 C3 A3 'o'"},
      {TKrvPosPaginaCodigo::pc850, "87 C6 'o'"},
      {TKrvPosPaginaCodigo::pc860, "87 84 'o'"},
      {TKrvPosPaginaCodigo::pc437, "87 '?o'"},
      {TKrvPosPaginaCodigo::pc1252, "E7 E3 'o'"},
  };
  for (auto& c : casos) {
    // A new printer for each page keeps the received bytes of one case out of the next. The plain
    // text model puts no prefix before the text, so the whole stream can be compared.
    TKrvPosPrinter p;
    ConfigurarBalcao(p, M::ppTexto);
    p.PaginaDeCodigo = c.pagina;
    p.Ativar();
    p.Imprimir("ção");
    EXPECT_EQ(ToHex(p.Device().Sink().Recebido), ToHex(Hex(c.hex))) << static_cast<int>(c.pagina);
  }
  // UTF-8 padding counts bytes.
  TKrvPosPrinter u;
  ConfigurarBalcao(u, M::ppTexto);
  // "ção" is three letters but five bytes, so ten columns leave five spaces, two before and three
  // after. Counting letters would have left seven.
  u.ColunasFonteNormal = 10;
  u.Ativar();
  u.Imprimir("<ce>ção</ce>");
  EXPECT_EQ(ToHex(u.Device().Sink().Recebido), ToHex(Hex("20 20 C3 A7 C3 A3 'o' 20 20 20")));

  TKrvPosPrinter p;
  ConfigurarBalcao(p, M::ppEscPosEpson);
  p.FonteStatus.Incluir(TKrvPosTipoFonte::ftExpandido);
  p.FonteStatus.Incluir(TKrvPosTipoFonte::ftCondensado);
  EXPECT_EQ(p.Colunas(), 64);
  EXPECT_EQ(p.CalcularAlturaTexto(3), 186);
  EXPECT_EQ(p.CalcularLinhasAltura(186), 93);
  // The height grows in steps, not with each character: 19 characters give 248 and the twentieth
  // moves to the next step, 32 higher. 599 is the longest text accepted; one more throws instead
  // of returning a height.
  EXPECT_EQ(p.CalcularAlturaQRCode(std::string(19, 'x')), 248);
  EXPECT_EQ(p.CalcularAlturaQRCode(std::string(20, 'x')), 280);
  EXPECT_EQ(p.CalcularAlturaQRCode(std::string(599, 'x')), 696);
  EXPECT_EQ(Mensagem([&] { p.CalcularAlturaQRCode(std::string(600, 'x')); }), "QRCode muito grande");
  // Characters are counted, not their bytes: 19 accented letters are 38 bytes of UTF-8.
  std::string acentos;
  for (int i = 0; i < 19; ++i) acentos += "ç";
  EXPECT_EQ(p.CalcularAlturaQRCode(acentos), 248);
  for (int i = 19; i < 599; ++i) acentos += "ç";
  EXPECT_EQ(p.CalcularAlturaQRCode(acentos), 696);
}

TEST(PosPrinter, TagStateAndUnsupportedTags) {
  TKrvPosPrinter p;
  ConfigurarBalcao(p, M::ppEscPosEpson);
  std::vector<std::string> log;
  p.OnGravarLog = [&](const std::string& l, bool&) { log.push_back(l); };
  p.Ativar();
  // Four tags without any text still change the state: font B, bold and centring are recorded,
  // while the italic tag has no command on this model and is neither recorded nor logged as
  // translated.
  p.Imprimir("</fb><n><i></ce>");
  EXPECT_TRUE(p.FonteStatus.Tem(TKrvPosTipoFonte::ftNegrito));
  EXPECT_TRUE(p.FonteStatus.Tem(TKrvPosTipoFonte::ftFonteB));
  EXPECT_FALSE(p.FonteStatus.Tem(TKrvPosTipoFonte::ftItalico));  // unsupported: no state change
  EXPECT_EQ(p.Alinhamento, TKrvPosTipoAlinhamento::alCentro);
  for (const auto& l : log) EXPECT_EQ(l.find("TraduzirTag(<i>)"), std::string::npos);
  // The reset tag clears bold but keeps the font and the alignment chosen before it, so later
  // lines stay in font B and centred. Only </fn> below goes back to the normal font.
  p.Imprimir("</zera>");
  EXPECT_FALSE(p.FonteStatus.Tem(TKrvPosTipoFonte::ftNegrito));
  EXPECT_TRUE(p.FonteStatus.Tem(TKrvPosTipoFonte::ftFonteB));
  EXPECT_EQ(p.Alinhamento, TKrvPosTipoAlinhamento::alCentro);
  p.Imprimir("</fn>");
  EXPECT_FALSE(p.FonteStatus.Tem(TKrvPosTipoFonte::ftFonteB));
  // Each setting is given twice, first a number and then "x". Text that is not a number raises no
  // error: Topo keeps its 40, and Direcao ends up as left to right.
  p.Imprimir("<mp_topo>40</mp_topo><mp_topo>x</mp_topo><mp_direcao>2</mp_direcao><mp_direcao>x</mp_direcao>");
  EXPECT_EQ(p.ConfigModoPagina.Topo, 40);
  EXPECT_EQ(p.ConfigModoPagina.Direcao, TKrvPosDirecao::dirEsquerdaParaDireita);

  // With cutting switched off the cut tag still feeds the paper, four times a space and a line
  // feed, but no cut command follows. The sink is emptied first so that only these bytes are
  // compared.
  p.CortaPapel = false;
  p.Device().Sink().Limpar();
  p.Imprimir("</corte>");
  EXPECT_EQ(ToHex(p.Device().Sink().Recebido), ToHex(Hex("(20 0A)x4")));
  // This method sends nothing: it returns tags for the caller to place in a text. The third number
  // is the height and the fourth the width, an order that is easy to swap.
  EXPECT_EQ(p.ConfigurarRegiaoModoPagina(1, 2, 3, 4, TKrvPosDirecao::dirBaixoParaTopo),
            "<mp_direcao>3</mp_direcao><mp_esquerda>1</mp_esquerda><mp_topo>2</mp_topo><mp_altura>3</mp_altura>"
            "<mp_largura>4</mp_largura><mp_espaco>0</mp_espaco></mp_configurar>");
}

// A receipt layout places a customer's name inside a centred block: whatever the name holds, it is
// printed as text, padded as text, and no command is made of it.
TEST(PosPrinter, CustomerTextInALayoutIsNeverACommand) {
  // The names try a complete tag pair, the end of the surrounding block followed by a cut, a
  // switch into ignored tags before a drawer command, doubled brackets, and a raw ESC byte.
  const std::string nomes[] = {"<n>JOÃO</n>", "Ana </ce><corte_total>", "</ignorar_tags><abre_gaveta>1",
                               "x<<e>>y", "\x1B" "@ESC"};
  for (const std::string& nome : nomes) {
    ByteString b = ImprimirTexto(M::ppEscPosEpson, "<ce>" + EscaparTags(nome) + "</ce>");
    std::string texto = nome;
    // Control bytes come out of the escaping as spaces, so the expected text gets the same
    // replacement; the ESC in the last name becomes one space and the length does not change.
    for (char& c : texto)
      if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    // The prefix holds an ESC of its own. It has to be confirmed and cut off here, or the search
    // for ESC in the rest of the output would find it every time.
    ASSERT_EQ(b.substr(0, 2), Hex("1B 32"));
    ByteString corpo = b.substr(2);
    // The centred line fills exactly 48 bytes. If the padding had counted the escaped form of the
    // name, longer than what is printed, the line would come out short.
    EXPECT_EQ(corpo.size(), 48u) << nome;
    EXPECT_NE(corpo.find(texto), std::string::npos) << nome;
    EXPECT_EQ(corpo.find('\x1B'), std::string::npos) << nome;
    EXPECT_EQ(corpo.find('\x1D'), std::string::npos) << nome;
  }
}

TEST(PosPrinter, StatusFromScriptedReplies) {
  TKrvPosPrinter p;
  ConfigurarBalcao(p, M::ppEscPosEpson);
  std::vector<std::string> log;
  p.OnGravarLog = [&](const std::string& l, bool&) { log.push_back(l); };
  // Drawer sensor low (open), cover open, paper near end.
  Roteiro(p, {{Hex("10 04 01"), Hex("12")}, {Hex("10 04 02"), Hex("04")}, {Hex("10 04 04"), Hex("0C")}});
  // The printer is not active here; the call opens the port, asks and puts the earlier state back.
  // In 12 (binary 0001 0010) the bit of value 4 is clear, meaning an open drawer. Zero attempts
  // are raised to one, as the log entry checked below shows.
  TKrvPosPrinterStatus st = p.LerStatusImpressora(0);
  EXPECT_EQ(st, (TKrvPosPrinterStatus{S::stGavetaAberta, S::stTampaAberta, S::stPoucoPapel}));
  EXPECT_NE(std::find(log.begin(), log.end(), "LerStatusImpressora( 1 )"), log.end());
  EXPECT_EQ(log.back(), "   stPoucoPapel, stGavetaAberta, stTampaAberta, ");
  EXPECT_FALSE(p.Ativo());  // restored

  // With the signal inverted the meaning of that bit turns round: 12 now says closed and 16, which
  // has it set, says open. The second table scripts only the drawer request, so just that flag is
  // checked.
  p.ConfigGaveta.SinalInvertido = true;
  EXPECT_FALSE(p.LerStatusImpressora().Tem(S::stGavetaAberta));
  Roteiro(p, {{Hex("10 04 01"), Hex("16")}});
  EXPECT_TRUE(p.LerStatusImpressora().Tem(S::stGavetaAberta));

  // Bematech: short replies are reading errors; three attempts, three requests, the last set.
  TKrvPosPrinter b;
  ConfigurarBalcao(b, M::ppEscBematech);
  int pedidos = 0;
  // Each request is counted and answered with one byte, while a complete reply has two, as in the
  // 00 10 below. An incomplete reply is tried again until the attempts run out, and only then
  // becomes a reading error.
  b.Device().Sink().Responder = [&](const ByteString&) {
    ++pedidos;
    return Hex("00");
  };
  EXPECT_EQ(b.LerStatusImpressora(3), (TKrvPosPrinterStatus{S::stErroLeitura}));
  EXPECT_EQ(pedidos, 3);
  Roteiro(b, {{Hex("1D F8 31"), Hex("00 10")}});
  EXPECT_EQ(b.LerStatusImpressora(3), (TKrvPosPrinterStatus{S::stTampaAberta}));

  // Star, Elgin and Daruma read their own requests.
  TKrvPosPrinter s;
  ConfigurarBalcao(s, M::ppEscPosStar);
  // The same byte means different things by model and request: 0C in reply to 1D 72 01 is paper
  // out here, while 0C in reply to 10 04 04 on the Epson above was only paper near its end.
  Roteiro(s, {{Hex("1D 72 01"), Hex("0C")}, {Hex("1D 72 02"), Hex("01")}});
  EXPECT_EQ(s.LerStatusImpressora(), (TKrvPosPrinterStatus{S::stSemPapel, S::stGavetaAberta}));
  TKrvPosPrinter e;
  ConfigurarBalcao(e, M::ppEscVox);
  Roteiro(e, {{Hex("05"), Hex("1B")}});  // online, cover closed, out of paper and near end
  EXPECT_EQ(e.LerStatusImpressora(), (TKrvPosPrinterStatus{S::stSemPapel, S::stPoucoPapel}));
  TKrvPosPrinter d;
  ConfigurarBalcao(d, M::ppEscDaruma);
  Roteiro(d, {{Hex("05"), Hex("10")}, {Hex("1D 05"), Hex("90")}});
  EXPECT_EQ(d.LerStatusImpressora(), (TKrvPosPrinterStatus{S::stGavetaAberta}));
}

TEST(PosPrinter, InformationAndCapabilities) {
  TKrvPosPrinter p;
  ConfigurarBalcao(p, M::ppEscPosEpson);
  // Text replies arrive as '_', the text and a zero byte; both frame bytes are removed before the
  // value is listed. The last reply is a bit mask: 4A contains 02 for the cutter and 08 for the
  // cheque station and its MICR reader.
  Roteiro(p, {{Hex("1D 49 42"), Hex("'_EPSON' 00")},
              {Hex("1D 49 41"), Hex("'_1.02 ESC/POS' 00")},
              {Hex("1D 49 43"), Hex("'_TM-T20' 00")},
              {Hex("1D 49 44"), Hex("'_X5ZA012345' 00")},
              {Hex("1D 49 32"), Hex("4A")}});
  EXPECT_EQ(p.LerInfoImpressora(),
            "Fabricante=EPSON\nFirmware=1.02 ESC/POS\nModelo=TM-T20\nSerial=X5ZA012345\nGuilhotina=1\nCheque=1\n"
            " MICR=1\nAutenticacao=1\n");
  EXPECT_EQ(p.TemGuilhotina(), 1);
  EXPECT_EQ(p.TemMICR(), 1);

  TKrvPosPrinter c;
  ConfigurarBalcao(c, M::ppCustomPos);
  // An FF as model id says that the id is longer, so a further request, 1D 49 FF, fetches two
  // bytes, and 02 29 is named Q3X. A single-byte id is handled directly: the "A" scripted further
  // down is listed as it came.
  Roteiro(c, {{Hex("1D 49 03"), "2.10"}, {Hex("1D 49 01"), Hex("FF")}, {Hex("1D 49 FF"), Hex("02 29")},
              {Hex("1D 49 02"), Hex("02")}});
  EXPECT_EQ(c.LerInfoImpressora(), "Fabricante=CUSTOM\nFirmware=2.10\nModelo=Q3X\nGuilhotina=1\n");
  Roteiro(c, {{Hex("1D 49 01"), "A"}});
  EXPECT_NE(c.LerInfoImpressora().find("Modelo=A\n"), std::string::npos);

  TKrvPosPrinter d;
  ConfigurarBalcao(d, M::ppEscDaruma);
  // The twelve-character reply, ended by a carriage return, leads to 34 columns. The two-character
  // reply after it gives 48 instead of an error.
  std::string e5 = "XXXXXXXX1XX2";
  Roteiro(d, {{Hex("1B E5"), e5 + "\r"}});
  EXPECT_NE(d.LerInfoImpressora().find("Colunas=34"), std::string::npos);
  Roteiro(d, {{Hex("1B E5"), "XX\r"}});
  EXPECT_NE(d.LerInfoImpressora().find("Colunas=48"), std::string::npos);

  TKrvPosPrinter sunmi;
  ConfigurarBalcao(sunmi, M::ppEscSunmi);
  // These replies carry no '_' in front, and no capability request is scripted, yet the cutter is
  // reported. When nothing answers at all, the result is an empty text, not a list of empty
  // fields.
  Roteiro(sunmi, {{Hex("1D 49 41"), Hex("'1.0' 00")}, {Hex("1D 49 42"), Hex("'SUNMI' 00")},
                  {Hex("1D 49 43"), Hex("'T2 Print' 00")}});
  EXPECT_NE(sunmi.LerInfoImpressora().find("Guilhotina=1"), std::string::npos);
  Roteiro(sunmi, {});
  EXPECT_EQ(sunmi.LerInfoImpressora(), "");

  // A spooler queue cannot answer.
  TKrvPosPrinter r;
  r.SetPorta("RAW:balcao");
  EXPECT_EQ(r.LerStatusImpressora(), (TKrvPosPrinterStatus{S::stApenasEscrita}));
  // Capability questions have three answers: 1 for yes, 0 for no and -1 when the printer cannot be
  // asked. They do not throw on a write-only port, whereas asking for the full information does.
  EXPECT_EQ(r.TemCheque(), -1);
  EXPECT_EQ(Mensagem([&] { r.LerInfoImpressora(); }), "Leitura de Informações não disponível na porta: dtRawPrinter");
}

namespace {

// A USB hook that records what is written and answers every read with 16. The record and the count
// of openings are static because the printer, not the test, gets the object from the factory; they
// outlive it, so a test must clear what it compares.
struct HookSimulado : TKrvPosPrinterHook {
  static inline ByteString escrito;
  static inline int aberturas = 0;
  std::string Brand() const override { return "SIMULADA"; }
  void Init() override { Initialized = true; }
  void Shutdown() override { Initialized = false; }
  void Open(const std::string&) override {
    ++aberturas;
    Connected = true;
  }
  void Close() override { Connected = false; }
  void WriteData(const ByteString& d) override { escrito += d; }
  ByteString ReadData(int, int) override { return Hex("16"); }
};

}  // namespace

TEST(PosPrinter, VendorUsbHooks) {
  TKrvPosPrinter p;
  ConfigurarBalcao(p, M::ppEscPosEpson);
  // A bare "DLL" asks for whichever registered hook is present, and none is registered yet. With a
  // brand after the colon only that brand will do; it is put in capitals, as the message below
  // shows.
  p.SetPorta("DLL");
  EXPECT_EQ(Mensagem([&] { p.Ativar(); }), "Nenhuma biblioteca de modo USB encontrada");
  p.SetPorta("DLL:outra");
  EXPECT_EQ(Mensagem([&] { p.Ativar(); }), "Marca OUTRA, não tem suporte em modo USB");

  // The registration gives the brand, a check that the hook is available and a factory. The model
  // set in the factory replaces the Epson configured above during activation, so the cut below is
  // 1B 69, while an Epson full cut is 1D 56 00.
  TKrvRegistroHook registro({"SIMULADA", [] { return true; }, [] {
                               auto h = std::make_unique<HookSimulado>();
                               h->PosPrinterModel = M::ppCustomPos;
                               return h;
                             }});
  HookSimulado::escrito.clear();
  p.SetPorta("DLL");
  p.Ativar();
  EXPECT_EQ(p.Modelo(), M::ppCustomPos);
  ASSERT_NE(p.Hook(), nullptr);
  p.Imprimir("</corte_total>");
  EXPECT_EQ(ToHex(HookSimulado::escrito), ToHex(Hex("1B 32 (20 0A)x4 1B 69")));
  EXPECT_EQ(HookSimulado::aberturas, 1);
  p.Desativar();
  // Activating on another kind of port must let go of the hook, otherwise the output would keep
  // going to the USB library.
  p.SetPorta("SINK:");
  p.Ativar();
  EXPECT_EQ(p.Hook(), nullptr);
}

TEST(PosPrinter, UsbIdsChooseTheModelOrRefuseThePort) {
  std::string raiz = kv::test::NewTempDir("sysfs");
  std::string disp = raiz + "/sys/bus/usb/devices/1-1";
  std::string classe = raiz + "/class/usbmisc/lp7";
  std::filesystem::create_directories(disp + "/1-1:1.0");
  std::filesystem::create_directories(classe);
  // The link mirrors the layout of sysfs: the lp7 class entry points to the interface directory
  // 1-1:1.0, and the ids are files in its parent, 1-1. The lookup therefore has to resolve the
  // link before going up one level.
  std::filesystem::create_directory_symlink(disp + "/1-1:1.0", classe + "/device");
  std::ofstream(disp + "/idVendor") << "0dd4\n";
  std::ofstream(disp + "/idProduct") << "0205\n";
  std::string dev = raiz + "/dev";
  std::filesystem::create_directories(dev);
  std::ofstream(dev + "/lp7").put('\0');

  TKrvPosPrinter p;
  ConfigurarBalcao(p, M::ppEscPosEpson);
  p.Device().RaizSysfs = raiz;
  p.Device().PastaDispositivosUSB = dev;
  p.SetPorta("USB:lp7");
  p.Ativar();
  EXPECT_EQ(p.Modelo(), M::ppCustomPos);
  EXPECT_EQ(p.Device().AcharPortasUSB(), (std::vector<std::string>{"USB:lp7"}));
  p.Desativar();

  // The ids are the same as before, but this entry declares a label device. Although added at the
  // end of the table it decides, so the port that was accepted a moment ago is refused on
  // activation.
  p.Device().TabelaIdsUSB.push_back({0x0DD4, 0x0205, "Etiquetadora", TKrvTipoDispositivoUSB::tduEtiqueta, 0});
  EXPECT_EQ(Mensagem([&] { p.Ativar(); }), "Porta: USB:lp7 não está conectada a uma Impressora");
}

TEST(PosPrinter, ChequeLayoutsAndPositions) {
  TKrvPosCheques c;
  c.SetFileName("");
  const TKrvPosCheque* bb = c.FindPosCheque(1);
  ASSERT_NE(bb, nullptr);
  EXPECT_EQ(bb->Nome, "BANCO DO BRASIL");
  EXPECT_EQ(c.BancoPadrao, 341);
  EXPECT_EQ(c.Count(), 9);
  // An unknown bank falls back to the default bank's layout, here 341. Passing false asks for an
  // exact match, and the caller must then expect a null pointer.
  EXPECT_EQ(c.FindPosCheque(999)->CodBanco, 341);
  EXPECT_EQ(c.FindPosCheque(999, false), nullptr);
  EXPECT_EQ(Mensagem([&] { c.SetFileName("/nao/existe.ini"); }), "Arquivo: /nao/existe.ini não encontrado");
  // A file of the data folder, with a larger cheque.
  const std::string ini = kv::test::NewTempDir("cheques") + "/KrvPosCheque.ini";
  std::ofstream(ini) << "[Cheque]\nDimensao=170,80\n[001]\nValor=43,63\n";
  // The text names bank 5 as default but has no section for it, so a general layout called PADRAO
  // is used and the default bank becomes 0. Loading replaces the layouts held before.
  c.LoadFromText("[Cheque]\nBancoPadrao=5\n");
  EXPECT_EQ(c[0].Nome, "PADRAO");
  EXPECT_EQ(c.BancoPadrao, 0);
  EXPECT_EQ(c.Dimensao.X, 0);  // no size given: 0,0 like any missing position
  EXPECT_EQ(c.Dimensao.Y, 0);
  // No default bank is named here, so the only bank with a section, 237, becomes the default.
  c.LoadFromText("[Cheque]\nDimensao=170,80\n[237]\nValor=1,2\n");
  EXPECT_EQ(c.Dimensao.X, 170);
  EXPECT_EQ(c.BancoPadrao, 237);

  EXPECT_EQ(ValorPorExtenso(1234.5), "mil duzentos e trinta e quatro reais e cinquenta centavos");
  // Covers the singular forms of both units. The line above has a thousand written without "um",
  // and the one below the "de" that follows a round number of millions.
  EXPECT_EQ(ValorPorExtenso(1.01), "um real e um centavo");
  EXPECT_EQ(ValorPorExtenso(2000000), "dois milhões de reais");

  // Bank 001's value at X' 627, Y' 186, in a cheque of 154 x 93 mm, on an Epson with a cheque station.
  TKrvPosPrinter p;
  ConfigurarBalcao(p, M::ppEscPosEpson);
  p.PosCheques().SetFileName("");
  Roteiro(p, {{Hex("1D 49 32"), Hex("08")}});
  p.ImprimirCheque(1, 1234.5, 2026, 3, 7, "Fulano", "Porto Alegre", "obs", false, 5);
  ByteString b = p.Device().Sink().Recebido;
  // Coordinates go out low byte first: 627 is 0273 in hexadecimal, sent as 73 02, and 186 is BA
  // 00. The amount is enclosed in '#' on both sides.
  EXPECT_NE(b.find(Hex("1B 24 73 02 1D 24 BA 00 '#1.234,50#' 0A")), std::string::npos);
  EXPECT_NE(b.find("Mar\xC3\xA7o"), std::string::npos);

  TKrvPosPrinter semCheque;
  ConfigurarBalcao(semCheque, M::ppEscPosEpson);
  Roteiro(semCheque, {{Hex("1D 49 32"), Hex("02")}});
  EXPECT_EQ(Mensagem([&] { semCheque.ImprimirTextoCheque(10, 10, "x"); }), "Sem Impressora de Cheques");
  EXPECT_EQ(semCheque.Device().Sink().Envios.size(), 6u);  // only the information requests

  // The layouts are read when a bank's layout is first looked up: a text printed on a cheque before
  // that is placed in a cheque of 154 x 93 mm, after it in the file's 170 x 80 mm.
  TKrvPosPrinter t;
  ConfigurarBalcao(t, M::ppEscPosEpson);
  t.PosCheques().SetFileName(ini);
  Roteiro(t, {{Hex("1D 49 32"), Hex("08")}});
  auto& recebido = t.Device().Sink().Recebido;
  // Position 10,10 is measured from the far edges: (154 - 10) x 5.65 = 813.6 and (93 - 10) x 6.2 =
  // 514.6, both cut down to whole units. With the file's size the same text lands at 160 x 5.65 =
  // 904 and 70 x 6.2 = 434.
  t.ImprimirTextoCheque(10, 10, "x");
  EXPECT_NE(recebido.find(Hex("1B 24 2D 03 1D 24 02 02 'x' 0A")), std::string::npos);  // 813, 514
  t.ImprimirCheque(1, 1, 2026, 3, 7, "", "", "", false, 5);
  recebido.clear();
  t.ImprimirTextoCheque(10, 10, "x");
  EXPECT_NE(recebido.find(Hex("1B 24 88 03 1D 24 B2 01 'x' 0A")), std::string::npos);  // 904, 434

  // The name in use, once its file is gone, is refused like any other missing file.
  std::filesystem::remove(ini);
  EXPECT_EQ(Mensagem([&] { t.PosCheques().SetFileName(ini); }), "Arquivo: " + ini + " não encontrado");
  // A refused name leaves the one in use as it was.
  EXPECT_EQ(t.PosCheques().FileName(), ini);
}

TEST(PosPrinter, ImagesFromFilesAreCheckedFirst) {
  TKrvPosPrinter p;
  ConfigurarBalcao(p, M::ppEscPosEpson);
  p.Ativar();
  std::vector<std::string> log;
  p.OnGravarLog = [&](const std::string& l, bool&) { log.push_back(l); };
  // An unusable file is only logged, not thrown, and nothing is sent, not even the initialisation
  // prefix. That is why the prefix still appears in front of the logo command below.
  p.ImprimirImagemArquivo("/nao/existe.bmp");
  EXPECT_EQ(log.back(), "ImprimirImagemArquivo( /nao/existe.bmp ) é inválido");
  EXPECT_TRUE(p.Device().Sink().Recebido.empty());
  // Each -1 takes the configured value. In the command, 06 00 is the count of bytes that follow:
  // 30 45, the two key bytes 20 20 and the two scale factors 01 01.
  p.ImprimirLogo(-1, -1, -1, -1);
  EXPECT_EQ(ToHex(p.Device().Sink().Recebido), ToHex(Hex("1B 32 1D 28 4C 06 00 30 45 20 20 01 01")));
}

TEST(PosPrinter, LogFile) {
  std::string arq = kv::test::NewTempDir("log") + "/pos.log";
  TKrvPosPrinter p;
  ConfigurarBalcao(p, M::ppEscPosEpson);
  p.ArqLOG = arq;
  p.Ativar();
  p.Imprimir("<n>A");
  // The file is read while the printer still exists, so entries must reach the disk as they are
  // logged and not when the component is destroyed.
  std::ifstream f(arq);
  std::string tudo((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  EXPECT_NE(tudo.find("TraduzirTag(<n>) -> [ESC]![BS]\r\n"), std::string::npos);
  EXPECT_NE(tudo.find("EnviarStringDevice([ESC]2[ESC]![BS]A)"), std::string::npos);
  EXPECT_NE(tudo.find("  - Modelo.: EscPosEpson"), std::string::npos);
}

TEST(PosPrinter, ProgramDefaults) {
  TKrvPosPrinter nova;
  EXPECT_EQ(nova.Modelo(), M::ppTexto);
  EXPECT_EQ(nova.PaginaDeCodigo, TKrvPosPaginaCodigo::pc850);
  EXPECT_EQ(nova.ConfigQRCode.LarguraModulo(), 4);
  EXPECT_EQ(nova.LinhasEntreCupons, 0);
  TKrvPosPrinter p;
  // Applying the program's settings changes each value checked above, so code that only constructs
  // a component gets a plain text printer on code page 850, not the shop's configuration.
  AplicarConfiguracaoPadrao(p);
  EXPECT_EQ(p.Modelo(), M::ppCustomPos);
  EXPECT_EQ(p.PaginaDeCodigo, TKrvPosPaginaCodigo::pcUTF8);
  EXPECT_EQ(p.ConfigQRCode.LarguraModulo(), 5);
  EXPECT_EQ(p.LinhasEntreCupons, 5);
  EXPECT_TRUE(p.ControlePorta);
}

// A cheque printer: the component waits for the slip (reporting its progress), reads the CMC7 line,
// takes the bank from it and prints on that bank's layout. With port control (the program's setting)
// every transmission closes the port, and the wait still reads the printer.
TEST(PosPrinter, ChequeWaitAndCmc7) {
  int leituras = 0;
  auto impressoraDeCheques = [&](TKrvPosPrinter& p) {
    // The counter belongs to the test and is shared by the responders, so it restarts for each
    // printer; otherwise the second would find its slip in place at once.
    leituras = 0;
    p.Device().Sink().Responder = [&](const ByteString& pedido) -> ByteString {
      if (pedido == Hex("1D 49 32")) return Hex("08");  // cheque station and MICR reader
      // Both requests draw on one counter: the first three answers, whichever request they belong
      // to, say waiting, and from the fourth on the slip is in position.
      if (pedido == Hex("10 04 05") || pedido == Hex("10 04 08 01"))
        return ++leituras < 4 ? Hex("68") : Hex("48");  // waiting for the slip, then top of form
      if (pedido == Hex("1C 62")) return Hex("'_' 40 '<23712345<0180000015>700000000011:' 00");
      return {};
    };
  };
  for (bool controlePorta : {false, true}) {
    SCOPED_TRACE(controlePorta);
    TKrvPosPrinter p;
    ConfigurarBalcao(p, M::ppEscPosEpson);
    p.ControlePorta = controlePorta;
    p.PosCheques().SetFileName("");
    impressoraDeCheques(p);
    std::vector<TKrvPosOperacaoCheque> avisos;
    p.OnAguardarCheque = [&](TKrvPosPrinterStatus, TKrvPosOperacaoCheque op, bool&) { avisos.push_back(op); };
    std::vector<std::string> log;
    p.OnGravarLog = [&](const std::string& l, bool&) { log.push_back(l); };
    // Bank 1 is passed, but the line read from the cheque begins with 237 and takes precedence, so
    // the amount must land where that bank's layout puts it.
    p.ImprimirCheque(1, 10, 2026, 1, 2, "Fulano", "Canoas", "", true, 5);
    ASSERT_FALSE(avisos.empty());
    EXPECT_EQ(avisos.front(), TKrvPosOperacaoCheque::agcImpressao);
    EXPECT_EQ(avisos.back(), TKrvPosOperacaoCheque::agcConcluido);
    EXPECT_NE(std::find(log.begin(), log.end(), "   Usando CodBanco 237, lido do CMC7"), log.end());
    // Bradesco's value field: X' = (154 - 46) x 5.65 = 610, Y' = (93 - 67) x 6.2 = 161.
    EXPECT_NE(p.Device().Sink().Recebido.find(Hex("1B 24 62 02 1D 24 A1 00 '#10,00#'")), std::string::npos);
  }

  // Reading the line alone, with port control: the port the wait opened is closed again after it.
  TKrvPosPrinter m;
  ConfigurarBalcao(m, M::ppEscPosEpson);
  m.ControlePorta = true;
  impressoraDeCheques(m);
  std::vector<TKrvPosOperacaoCheque> avisos;
  m.OnAguardarCheque = [&](TKrvPosPrinterStatus, TKrvPosOperacaoCheque op, bool&) { avisos.push_back(op); };
  m.LerCMC7(true, 5);
  ASSERT_FALSE(avisos.empty());
  EXPECT_EQ(avisos.front(), TKrvPosOperacaoCheque::agcLerCMC7);
  EXPECT_EQ(avisos.back(), TKrvPosOperacaoCheque::agcConcluido);
  EXPECT_FALSE(m.Device().Ativo());
  // The port is checked again after this call, since fetching the line must not leave it open
  // either.
  EXPECT_NE(m.LeituraCheque().find("23712345"), std::string::npos);
  EXPECT_FALSE(m.Device().Ativo());
  EXPECT_EQ(m.Device().Sink().Aberturas, m.Device().Sink().Fechamentos);

  // A slip already at top of form on the first reading still gets one round and a second reading.
  TKrvPosPrinter t;
  ConfigurarBalcao(t, M::ppEscPosEpson);
  int leiturasSlip = 0;
  t.Device().Sink().Responder = [&](const ByteString& pedido) -> ByteString {
    if (pedido == Hex("1D 49 32")) return Hex("08");
    // A round may send both status requests, so only one of them is counted; two of these mean two
    // readings of the slip.
    if (pedido == Hex("10 04 05")) ++leiturasSlip;
    if (pedido == Hex("10 04 05") || pedido == Hex("10 04 08 01")) return Hex("48");
    return {};
  };
  avisos.clear();
  t.OnAguardarCheque = [&](TKrvPosPrinterStatus, TKrvPosOperacaoCheque op, bool&) { avisos.push_back(op); };
  t.LerCMC7(true, 5);
  ASSERT_GE(avisos.size(), 3u);
  EXPECT_EQ(avisos.front(), TKrvPosOperacaoCheque::agcLerCMC7);
  EXPECT_EQ(avisos[1], TKrvPosOperacaoCheque::agcSleep);
  EXPECT_EQ(avisos.back(), TKrvPosOperacaoCheque::agcConcluido);
  EXPECT_EQ(leiturasSlip, 2);

  // Cancelling the wait ejects the cheque and prints nothing.
  TKrvPosPrinter c;
  ConfigurarBalcao(c, M::ppEscPosEpson);
  c.Device().Sink().Responder = [&](const ByteString& pedido) -> ByteString {
    if (pedido == Hex("1D 49 32")) return Hex("08");
    if (pedido == Hex("10 04 05") || pedido == Hex("10 04 08 01")) return Hex("68");
    return {};
  };
  // The slip never arrives in this script, so it is the first notice, by setting its flag, that
  // ends the wait.
  c.OnAguardarCheque = [](TKrvPosPrinterStatus, TKrvPosOperacaoCheque, bool& cancelar) { cancelar = true; };
  c.ImprimirCheque(1, 10, 2026, 1, 2, "Fulano", "Canoas", "", true, 5);
  const ByteString& enviado = c.Device().Sink().Recebido;
  EXPECT_NE(enviado.find(Hex("10 05 03 18")), std::string::npos);
  EXPECT_EQ(enviado.find("#10,00#"), std::string::npos);
}

TEST(PosPrinter, TagListingPrintsLiterally) {
  // Also with a buffer limit far below the listing's length: it never flushes the listing early.
  for (int limite : {0, 10}) {
    SCOPED_TRACE(limite);
    TKrvPosPrinter p;
    ConfigurarBalcao(p, M::ppEscPosEpson);
    p.LinhasBuffer = limite;
    p.Ativar();
    p.ImprimirTags();
    const ByteString& b = p.Device().Sink().Recebido;
    // The listing starts with a reset, then the prefix, then 1B 21 01, which selects font B. Its
    // tags are printed as plain text, so none of those listed acts on the printer.
    EXPECT_EQ(ToHex(b.substr(0, 7)), "1B 40 1B 32 1B 21 01");
    EXPECT_NE(b.find("<e> - Liga Expandido\n</e> - Desliga Expandido\n"), std::string::npos);
    EXPECT_NE(b.find("<ignorar_tags> - Bloco - Ignora todas as Tags contidas no Bloco\n"), std::string::npos);
    // The last eleven bytes are four pairs of space and line feed followed by the three-byte full
    // cut.
    EXPECT_EQ(ToHex(b.substr(b.size() - 11)), ToHex(Hex("(20 0A)x4 1D 56 00")));
    EXPECT_EQ(p.Buffer().Count(), 0);
  }
}

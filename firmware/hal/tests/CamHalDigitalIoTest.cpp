// The facade's digital I/O: the pin model and its maps, outputs, inputs,
// the trigger polarity and the configuration from the camera file.
#include <gtest/gtest.h>

#include "CamHalTestSupport.h"

namespace lmsx::test::camhal_digital_io_test {

using namespace lmsx::test::camhal_support;

namespace fpga = sensorhw::fpga;

// Each test starts with the facade brought up for the 640x480 CCD. The helpers read a pin's type
// and electrical type back through the facade, so the tests compare what it reports and not what
// was passed in.
class CamHalDigitalIoTest : public CamHalTest {
protected:
    void SetUp() override
    {
        CamHalTest::SetUp();
        bringUp(SONY_CCD_640_480_IMAGER);
    }
    int configure(int pin, IO_PHYSICAL_TYPE physical, IO_TYPE type)
    {
        // The facade answers 1 for an accepted configuration and 0 for a refused one, and callers
        // check this value.
        IO_CONFIG_STRUCT config{pin, physical, type};
        return hal->configure_io_line(config);
    }
    IO_TYPE typeOf(int pin)
    {
        IO_PHYSICAL_TYPE physical = IO_NPN;
        IO_TYPE type = IO_INPUT;
        hal->get_io_configuration(pin, physical, type);
        return type;
    }
    IO_PHYSICAL_TYPE physicalOf(int pin)
    {
        IO_PHYSICAL_TYPE physical = IO_NPN;
        IO_TYPE type = IO_INPUT;
        hal->get_io_configuration(pin, physical, type);
        return physical;
    }
    // Bit n of the output state is pin n. This is the electrical level, not the logical one: a
    // normally closed output at rest counts as driven.
    bool driven(int pin) { return ((hal->GetOutputPinState() >> pin) & 1) != 0; }
};

TEST_F(CamHalDigitalIoTest, ConstructionMakesEveryPinAnNpnInput)
{
    IO_CONFIG_STRUCT configs[NUM_IO_PINS];
    hal->get_all_io_configuration(configs);
    for (int pin = 0; pin < NUM_IO_PINS; ++pin) {
        EXPECT_EQ(configs[pin].pinId, pin);
        EXPECT_EQ(configs[pin].physicalType, IO_NPN);
        EXPECT_EQ(configs[pin].ioType, IO_INPUT);
    }
    EXPECT_EQ(hal->GetOutputPinState(), 0);
}

TEST_F(CamHalDigitalIoTest, InvalidConfigurationsRaiseTheirErrorsAndChangeNothing)
{
    // Pin 6 is one past the last pin, 2 is not an electrical type, the trigger line cannot be
    // given to a pin, and 14 is not a pin type. Three of the cases name pin 1 as their target,
    // which is why its type is read back after each call.
    const struct {
        IO_CONFIG_STRUCT config;
    } cases[] = {{{6, IO_NPN, IO_OUTPUT}}, {{1, static_cast<IO_PHYSICAL_TYPE>(2), IO_OUTPUT}},
                 {{1, IO_NPN, IO_TRIGGER_LINE}}, {{1, IO_NPN, static_cast<IO_TYPE>(14)}}};
    for (auto c : cases) {
        // The error count keeps growing over the loop, so it is read again for each case to show
        // that one refusal raises exactly one error.
        const int32_t before = systemErrorCount();
        EXPECT_EQ(hal->configure_io_line(c.config), 0);
        EXPECT_EQ(systemErrorCount(), before + 1);
        EXPECT_EQ(typeOf(1), IO_INPUT);
    }
}

TEST_F(CamHalDigitalIoTest, AFunctionMovesFromItsOldPin)
{
    // The output is switched on before the function moves. That way the old pin has to lose its
    // drive as well as return to an NPN input.
    ASSERT_EQ(configure(4, IO_NPN, IO_PASS), 1);
    EXPECT_TRUE(hal->setDigOut(true, IO_PASS));
    EXPECT_TRUE(driven(4));
    ASSERT_EQ(configure(2, IO_NPN, IO_PASS), 1);
    EXPECT_EQ(typeOf(4), IO_INPUT);
    EXPECT_EQ(physicalOf(4), IO_NPN);
    EXPECT_FALSE(driven(4));
    hal->setDigOut(true, IO_PASS);
    EXPECT_TRUE(driven(2));
}

TEST_F(CamHalDigitalIoTest, OnR8OutputsShareOneElectricalTypeAndInputsAnother)
{
    // Pin 3 starts as NPN and is never configured again. It turns PNP only because pin 1, another
    // output, is set to PNP afterwards. Pin 5 then does the same for the inputs, and pin 3 must
    // keep its function throughout.
    configure(3, IO_NPN, IO_FAIL);
    configure(1, IO_PNP, IO_OUTPUT);
    EXPECT_EQ(physicalOf(3), IO_PNP);
    EXPECT_EQ(physicalOf(1), IO_PNP);
    EXPECT_EQ(physicalOf(0), IO_NPN);
    EXPECT_EQ(typeOf(0), IO_INPUT);
    configure(5, IO_PNP, IO_INPUT);
    EXPECT_EQ(physicalOf(0), IO_PNP);
    EXPECT_EQ(physicalOf(3), IO_PNP);
    EXPECT_EQ(typeOf(3), IO_FAIL);
}

// A remote-teach pin is one of the inputs on R8: its electrical type becomes
// every input's, in the register and in the stored types that invert the
// readings, and the outputs keep theirs. The system lines' type reaches it too.
TEST_F(CamHalDigitalIoTest, OnR8ARemoteTeachPinSharesTheInputsType)
{
    constexpr uint32_t kOutputsNpn = 1u << 0;
    constexpr uint32_t kInputsSinking = 1u << 10;
    // Every pin but 1, which serves as the one output.
    const int inputs[] = {0, 2, 3, 4, 5};
    const struct {
        IO_PHYSICAL_TYPE teach;
        IO_PHYSICAL_TYPE others;  // the other inputs and the outputs before
    } cases[] = {{IO_PNP, IO_NPN}, {IO_NPN, IO_PNP}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.teach);
        // The output and the inputs first get the opposite type, so the remote-teach pin really
        // has to change something. The outputs' register bit is read after this and before the
        // teach pin is set, which makes it the value that must survive.
        configure(1, c.others, IO_OUTPUT);
        configure(0, c.others, IO_INPUT);
        const uint32_t outputsBit = apex->discrete_IO_control.Read() & kOutputsNpn;
        ASSERT_EQ(configure(2, c.teach, IO_REMOTETEACH), 1);
        EXPECT_EQ(typeOf(2), IO_REMOTETEACH);
        EXPECT_EQ(physicalOf(1), c.others);
        EXPECT_EQ(apex->discrete_IO_control.Read() & kOutputsNpn, outputsBit);
        EXPECT_EQ((apex->discrete_IO_control.Read() & kInputsSinking) != 0, c.teach == IO_PNP);
        // All inputs get the same level. Since the stored type decides whether a reading is
        // inverted, a pin whose stored type had not followed the teach pin would report a
        // different level.
        for (int pin : inputs) {
            device().setPinInput(pin, true);
        }
        char teachLevel = 0;
        ASSERT_EQ(hal->get_current_input(2, teachLevel), 1);
        for (int pin : inputs) {
            EXPECT_EQ(physicalOf(pin), c.teach) << pin;
            char level = 0;
            EXPECT_EQ(hal->get_current_input(pin, level), 1);
            EXPECT_EQ(level, teachLevel) << pin;
        }
        hal->set_system_line_configuration(IO_TRIGGER_LINE, c.others);
        EXPECT_EQ(physicalOf(2), c.others);
        EXPECT_EQ(typeOf(2), IO_REMOTETEACH);
    }
}

TEST_F(CamHalDigitalIoTest, AProductSelectPinIsStoredAsAnInputAndReportedAsProductSelect)
{
    ASSERT_EQ(configure(0, IO_NPN, IO_PRODUCTSELECT), 1);
    EXPECT_EQ(typeOf(0), IO_PRODUCTSELECT);
    // The two queries differ on purpose: the configuration names the pin's function, while this
    // one returns the stored type, a plain input.
    EXPECT_EQ(hal->Get_IOPin_IOType(0), IO_INPUT);
    char pin = -1;
    hal->get_product_select_port(pin);
    EXPECT_EQ(pin, 0);
    // Here 0 means accepted and 2 refused, unlike configure_io_line(). Pin 1 is still an input and
    // may take the function; pin 2 has just become an output and may not.
    EXPECT_EQ(hal->set_product_select_port(1), 0);
    configure(2, IO_NPN, IO_OUTPUT);
    EXPECT_EQ(hal->set_product_select_port(2), 2);
}

TEST_F(CamHalDigitalIoTest, OutputIdsSwitchTheirPinsOrAreRefused)
{
    configure(3, IO_NPN, IO_INPUT);
    configure(1, IO_NPN, IO_OUTPUT);
    const struct {
        int output;
        int result;
        int errors;
    } cases[] = {
        {1, 1, 0},   // a general output on its pin
        {7, 1, 0},   // fail without a FAIL pin: nothing to drive
        {3, 0, 1},   // pin 3 is an input: error 226
        {14, 0, 1},  // no map entry: refused with error 225
        {15, 0, 1},
        {16, 0, 1},
        {-1, 0, 1},
    };
    for (const auto& c : cases) {
        const int32_t before = systemErrorCount();
        EXPECT_EQ(hal->setDigOut(true, c.output), c.result) << c.output;
        EXPECT_EQ(systemErrorCount(), before + c.errors) << c.output;
    }
    // After all the calls only pin 1 is on, so neither the refused ids nor the pinless fail output
    // switched anything.
    EXPECT_EQ(hal->GetOutputPinState(), 1 << 1);
}

TEST_F(CamHalDigitalIoTest, TheStrobeOutputGoesToTheBoardWhateverThePins)
{
    hal->setDigOut(true, 11);
    bool on = false;
    hal->get_external_strobe_state(on);
    EXPECT_TRUE(on);
    EXPECT_EQ(device().strobe().value, 1u);
    hal->setDigOut(false, 11);
    EXPECT_EQ(device().strobe().value, 0u);
}

// A remote-teach pin is an input: it must not take over the strobe's output slot.
TEST_F(CamHalDigitalIoTest, RemoteTeachLeavesTheStrobeAlone)
{
    // Output 11 is made normally closed before the teach pin is set. If that pin took over the
    // strobe's slot, it would come up driven, as a normally closed output does at rest, and the
    // check after the configuration would catch it.
    hal->set_open_close_map(true, 11);  // a normally closed strobe
    ASSERT_EQ(configure(2, IO_NPN, IO_REMOTETEACH), 1);
    EXPECT_FALSE(driven(2));
    EXPECT_EQ(typeOf(2), IO_REMOTETEACH);
    hal->setDigOut(true, 11);
    EXPECT_FALSE(driven(2));
    EXPECT_EQ(device().strobe().value, 1u);
    char level = 0;
    EXPECT_EQ(hal->get_current_input(2, level), 1);
    device().setPinInput(2, true);
    EXPECT_EQ(hal->get_current_input(2, level), 1);
    hal->setDigOut(false, 11);
}

TEST_F(CamHalDigitalIoTest, InputsReadThroughTheInputMap)
{
    configure(1, IO_NPN, IO_OUTPUT);
    char level = 0;
    const int32_t before = systemErrorCount();
    EXPECT_EQ(hal->get_current_input(1, level), 0);
    // A refused read stores 128. The cast is needed because plain char may be signed, and the
    // value would then compare as -128.
    EXPECT_EQ(static_cast<unsigned char>(level), 128);
    EXPECT_EQ(systemErrorCount(), before + 1);
    // Capturing starts after the first refusal, so the text holds only the message for pin 6. That
    // pin is reported on the console and, unlike the output pin before it, does not raise the
    // error count.
    ConsoleCapture console;
    EXPECT_EQ(hal->get_current_input(6, level), 0);
    EXPECT_EQ(console.text(), "wrong io pin number = 6\n");
    EXPECT_EQ(systemErrorCount(), before + 1);
    device().setPinInput(4, true);
    // Only a difference between the two readings is required, since the pin's electrical type
    // decides which level reads as on.
    const char before4 = [&] {
        char l = 0;
        hal->get_current_input(4, l);
        return l;
    }();
    device().setPinInput(4, false);
    char after4 = 0;
    EXPECT_EQ(hal->get_current_input(4, after4), 1);
    EXPECT_NE(before4, after4);
}

TEST_F(CamHalDigitalIoTest, TriggerPolarityFollowsTheTriggerLinesType)
{
    // The four rows cover every combination. Bit 0x100 is set for an NPN line with polarity 0 or a
    // PNP line with polarity 1, so changing either setting alone flips it.
    const struct {
        IO_PHYSICAL_TYPE line;
        unsigned char polarity;
        bool bit;
    } cases[] = {{IO_NPN, 0, true}, {IO_PNP, 0, false}, {IO_NPN, 1, false}, {IO_PNP, 1, true}};
    for (const auto& c : cases) {
        hal->set_system_line_configuration(IO_TRIGGER_LINE, c.line);
        hal->set_external_trigger_polarity(c.polarity);
        EXPECT_EQ((apex->control_1.Read() & 0x100) != 0, c.bit) << c.line << " " << int(c.polarity);
    }
}

TEST_F(CamHalDigitalIoTest, PinStatesAreLogicalAndNormallyClosedOutputsRestOn)
{
    // The map is set before the pin becomes an output, so the pin goes to its resting level as
    // soon as it is configured. setDigOut() takes the electrical level: passing false opens the
    // contact, and the logical state then reads as active.
    hal->set_open_close_map(true, 1);
    configure(1, IO_NPN, IO_OUTPUT);
    EXPECT_TRUE(driven(1));  // a normally closed output rests on
    EXPECT_EQ(hal->GetIOPinState() & 0x2, 0);
    hal->setDigOut(false, 1);
    EXPECT_EQ(hal->GetIOPinState() & 0x2, 0x2);
}

TEST_F(CamHalDigitalIoTest, TheCameraFileConfiguresPinsOutputsAndStrobe)
{
    // The facade is torn down before the camera file is changed, and the pointer is cleared so
    // that nothing uses the old object until a new one is brought up.
    delete hal;
    hal = nullptr;
    {
        LMSXFileIO* file = LMSXFileIO::Instance();
        file->set_io_configuration({0, IO_PNP, IO_INPUT});
        file->set_io_configuration({1, IO_PNP, IO_PASS});
        file->set_io_configuration({2, IO_PNP, IO_MISSEDTRIGGER});
        file->set_io_configuration({5, IO_PNP, IO_PRODUCTSELECT});
        // Each output's settings are read, changed in one field and written back, so the remaining
        // fields keep their values.
        _OutputSettings pass = file->GetOutputProperty(OUTPUT_INDEX_PASS);
        pass.contact = OUTPUT_NORMALLYCLOSED;
        file->SetOutputProperty(OUTPUT_INDEX_PASS, pass);
        _OutputSettings strobe = file->GetOutputProperty(OUTPUT_INDEX_STROBE);
        strobe.contact = OUTPUT_NORMALLYCLOSED;
        file->SetOutputProperty(OUTPUT_INDEX_STROBE, strobe);
        _OutputSettings missed = file->GetOutputProperty(OUTPUT_INDEX_MISSEDTRIGGER);
        missed.durationType = OUTPUT_LATCHED;
        file->SetOutputProperty(OUTPUT_INDEX_MISSEDTRIGGER, missed);
        ASSERT_EQ(file->Save(true), 1);
        // Dropping the instance after saving means the Load() below works on a new object. The
        // settings checked at the end must therefore have come through the saved file and not from
        // memory.
        LMSXFileIO::DeleteInstance();
    }
    bringUp(SONY_CCD_640_480_IMAGER);
    ASSERT_EQ(LMSXFileIO::Instance()->Load(), 1);
    // Bringing up the facade leaves every pin an NPN input, so the types, resting levels and
    // strobe state checked below come from this call. Pin 2 stays off because its output was not
    // made normally closed, and its latched duration is what makes ShouldClearMissedTrigger()
    // true.
    hal->applyStoredIoSettings();
    EXPECT_EQ(typeOf(1), IO_PASS);
    EXPECT_EQ(typeOf(2), IO_MISSEDTRIGGER);
    EXPECT_EQ(typeOf(5), IO_PRODUCTSELECT);
    EXPECT_EQ(physicalOf(1), IO_PNP);
    EXPECT_TRUE(driven(1));  // normally closed pass output at rest
    EXPECT_FALSE(driven(2));
    EXPECT_EQ(device().strobe().value, 1u);
    EXPECT_TRUE(hal->ShouldClearMissedTrigger());
    hal->setDigOut(false, IO_PASS);
    EXPECT_FALSE(driven(1));
}

}  // namespace lmsx::test::camhal_digital_io_test

/*
 * Checks how the manager moves values between commands, addressed by index, and test controls.
 * ReadMinMax copies a command's range and presets, ReadValue shows the model's value, and
 * WriteValue sends a control's value back through the command. Each TTestControl has a control
 * kind and a Tag. The tests show which kinds bind to which value types, how Tags pick enumeration
 * members or array elements, and that a write publishes only when the value changes.
 */
#include "TestCommands.h"

namespace {

using ControlBindingTest = CommandsFixture;
using TC = TTestControl;

TEST_F(ControlBindingTest, IntegerEditShowsValueRangeAndPresetsAndWritesOnlyChanges) {
    TC Edit(crSpinEdit, 10);
    // ReadMinMax fills the range together with TestRate's comma-separated preset values and step
    // sizes.
    Manager->ReadMinMax(10, Edit);
    EXPECT_EQ(Edit.Min, 30);
    EXPECT_EQ(Edit.Max, 200);
    EXPECT_EQ(Edit.BasicPoints, "60,70,80");
    EXPECT_EQ(Edit.Steps, "1,5");
    // 60 is the rate the fixture starts with.
    Manager->ReadValue(10, Edit);
    EXPECT_EQ(Edit.Number, 60);

    // Writing back the value just read publishes nothing, because the binding skips unchanged
    // values.
    Manager->WriteValue(10, Edit); // unchanged
    EXPECT_TRUE(Published.empty());
    // A fractional number rounds to the nearest integer: 84.6 becomes 85, not 84.
    Edit.Number = 84.6;
    Manager->WriteValue(10, Edit);
    EXPECT_EQ(Model().Rate, 85);
    EXPECT_EQ(PublishedTexts(), (std::vector<std::string>{"Set_TestRate(85);"}));
    EXPECT_EQ(Published[0].CommandKind, ckNormal);
}

TEST_F(ControlBindingTest, ControlsOfAnotherKindAreIgnored) {
    // Each control is of a kind its command's value type does not bind to, so reads leave it
    // untouched and writes change nothing.
    TC Float(crFloatSpinEdit, 10), Check(crCheckBox, 11), Radio(crRadioButton, 18);
    Float.Number = 99;
    Check.Checked = true;
    Manager->ReadValue(10, Float); // an integer command shows in no float spin edit
    Manager->WriteValue(10, Float);
    Manager->WriteValue(11, Check);
    Manager->WriteValue(18, Radio); // a Boolean command binds to check boxes only
    EXPECT_EQ(Float.Number, 99);
    EXPECT_EQ(Model().Rate, 60);
    EXPECT_TRUE(Published.empty());
    // An empty control list and an index with no command are both ignored without raising.
    Manager->WriteValue(10, std::vector<ICommandControl*>{});
    Manager->ReadValue(77, Float);
    EXPECT_TRUE(Published.empty());
}

TEST_F(ControlBindingTest, FloatAndBooleanAndAction) {
    TC Gain(crFloatSpinEdit, 11);
    Manager->ReadMinMax(11, Gain);
    EXPECT_EQ(Gain.Min, 0.5);
    EXPECT_EQ(Gain.Max, 4.25);
    Gain.Number = 3.75;
    Manager->WriteValue(11, Gain);
    EXPECT_EQ(Model().Gain, 3.75);

    TC Check(crCheckBox, 18);
    Manager->ReadValue(18, Check);
    EXPECT_FALSE(Check.Checked);
    Check.Checked = true;
    Manager->WriteValue(18, Check);
    EXPECT_TRUE(Model().Switch);

    TC Radio(crRadioButton, 19);
    Manager->ReadValue(19, Radio);
    EXPECT_FALSE(Radio.Checked);
    Manager->WriteValue(19, Radio); // an action runs whatever the control
    EXPECT_EQ(Model().ActionRuns, 1);
    // Once it has run, the action reads as active, so its radio button shows as checked.
    Manager->ReadValue(19, Radio);
    EXPECT_TRUE(Radio.Checked);
    EXPECT_EQ(PublishedTexts(),
              (std::vector<std::string>{"Set_TestGain(3.75);", "Set_TestSwitch(True);", "TestAction;"}));
}

TEST_F(ControlBindingTest, EnumerationInARadioGroup) {
    TC Group(crContainer, 13), Std(crRadioButton, dtStandard), Biv(crRadioButton, dtBiventricular),
        Csp(crRadioButton, dtCSP);
    // Each radio button's Tag is an enumeration value. Reading checks the button whose Tag equals
    // the model's value and unchecks the others; writing sends the Tag of the checked button.
    Group.Children = {&Std, &Biv, &Csp};
    Model().Device = dtBiventricular;
    Manager->ReadValue(13, Group);
    EXPECT_FALSE(Std.Checked);
    EXPECT_TRUE(Biv.Checked);
    EXPECT_FALSE(Csp.Checked);
    Biv.Checked = false;
    Csp.Checked = true;
    Manager->WriteValue(13, Group);
    EXPECT_EQ(Model().Device, dtCSP);
    // None checked writes -1.
    Csp.Checked = false;
    Manager->WriteValue(13, Group);
    EXPECT_EQ(Model().Device, -1);
    EXPECT_EQ(PublishedTexts(), (std::vector<std::string>{"Set_TestDevice(dtCSP);", "Set_TestDevice(-1);"}));
}

TEST_F(ControlBindingTest, EnumerationComboWithItemValues) {
    TC Combo(crComboBox, 13);
    // Each item carries a text, a flag and a value. Reading selects by item value rather than by
    // position, and the inline notes give the choice for values no item holds.
    Combo.Items = {
        {"Standard", true, dtStandard}, {"Quadripolar", true, dtQuadripolar}, {"CSP", true, dtCSP}};
    struct TCase {
        int32_t Value;
        int Selected;
    } Cases[] = {
        {dtQuadripolar, 1}, {dtCSP, 2}, {dtSICD, 1} /* last below */, {-3, 0} /* none below */, {dtNone, 2}};
    for (const auto& C : Cases) {
        Model().Device = C.Value;
        Manager->ReadValue(13, Combo);
        EXPECT_EQ(Combo.ItemIndex, C.Selected) << C.Value;
    }
    // Writing sends the selected item's value, so index 1 writes dtQuadripolar.
    Combo.ItemIndex = 1;
    Manager->WriteValue(13, Combo);
    EXPECT_EQ(Model().Device, dtQuadripolar);
    Combo.ItemIndex = -1; // nothing selected: nothing written
    Manager->WriteValue(13, Combo);
    EXPECT_EQ(Model().Device, dtQuadripolar);
}

TEST_F(ControlBindingTest, EnumerationComboByItemIndex) {
    TC Combo(crComboBox, 13);
    // Items without values make the model value an index, clamped into range: -1 selects item 0
    // and 7 selects the last item, 2.
    Combo.Items = {{"a"}, {"b"}, {"c"}};
    struct TCase {
        int32_t Value;
        int Selected;
    } Cases[] = {{1, 1}, {-1, 0}, {7, 2}};
    for (const auto& C : Cases) {
        Model().Device = C.Value;
        Manager->ReadValue(13, Combo);
        EXPECT_EQ(Combo.ItemIndex, C.Selected) << C.Value;
    }
    Combo.ItemIndex = 0;
    Manager->WriteValue(13, Combo);
    EXPECT_EQ(Model().Device, 0);
}

TEST_F(ControlBindingTest, ArrayElementsByTag) {
    // Each control's Tag is the array element it shows. Tags 0, 2 and 4 address elements of
    // TestChances, and 9 lies past its five elements.
    TC E0(crNumericEdit, 0), E2(crSpinEdit, 2), E4(crNumericEdit, 4), Far(crSpinEdit, 9);
    std::vector<ICommandControl*> Controls{&E0, &E2, &E4, &Far};
    Manager->ReadMinMax(12, Controls);
    EXPECT_EQ(E2.Min, 0);
    EXPECT_EQ(E2.Max, 100);
    Manager->ReadValue(12, Controls);
    EXPECT_EQ(E0.Number, 10);
    EXPECT_EQ(E2.Number, 30);
    EXPECT_EQ(E4.Number, 0);
    EXPECT_EQ(Far.Number, 0) << "a Tag outside the array is skipped";
    E2.Number = 35;
    E4.Number = 25;
    Far.Number = 7;
    // Only tagged elements change, so elements 1 and 3 keep the model's 20 and 40. The whole array
    // is then set and reported in one line, and Far's 7 goes nowhere.
    Manager->WriteValue(12, Controls);
    EXPECT_EQ(Model().Chances, (TIntArray{10, 20, 35, 40, 25}));
    EXPECT_EQ(PublishedTexts(), (std::vector<std::string>{"Set_TestChances(10, 20, 35, 40, 25);"}));
    Manager->WriteValue(12, Controls); // unchanged
    EXPECT_EQ(Published.size(), 1u);
}

TEST_F(ControlBindingTest, ArrayShorterThanTheControlListIsNotShown) {
    Model().Chances = {1, 2};
    TC E0(crNumericEdit, 0), E1(crNumericEdit, 1), E2(crNumericEdit, 2);
    E0.Number = E1.Number = E2.Number = -5;
    // Three controls for a two-element array show nothing, not even element 0. In the earlier case
    // only the out-of-range tag was skipped.
    Manager->ReadValue(12, std::vector<ICommandControl*>{&E0, &E1, &E2});
    EXPECT_EQ(E0.Number, -5);
}

TEST_F(ControlBindingTest, ArrayInAContainerUsesTheContainersTag) {
    TC Panel(crContainer, 12), E1(crSpinEdit, 1), E3(crNumericEdit, 3), Label(crOther, 0),
        Combo(crComboBox, 4);
    // A combo among the elements also selects by item value: element 4 holds 5, which selects
    // index 1, and choosing index 2 writes 10.
    Combo.Items = {{"0 %", true, 0}, {"5 %", true, 5}, {"10 %", true, 10}};
    // The label's kind shows no number, so the label is skipped between the edits.
    Panel.Children = {&E1, &Label, &E3, &Combo};
    Model().Chances = {10, 20, 30, 40, 5};
    // The single control passed is the panel; its Tag names the command.
    Manager->ReadValue(99, std::vector<ICommandControl*>{&Panel});
    EXPECT_EQ(E1.Number, 0) << "the outer index has no command";
    Manager->ReadValue(12, Panel);
    EXPECT_EQ(E1.Number, 20);
    EXPECT_EQ(E3.Number, 40);
    EXPECT_EQ(Combo.ItemIndex, 1);
    Combo.ItemIndex = 2;
    E1.Number = 21;
    Manager->WriteValue(12, Panel);
    EXPECT_EQ(Model().Chances, (TIntArray{10, 21, 30, 40, 10}));
}

} // namespace

/* The application's code (the app and bench libraries) gathered into one output section between
   two symbols, so that the run time can tell the application's frames from its own and report an
   error at the application's statement. Added to the default link script, which it leaves whole. */
SECTIONS
{
  .text.calcmeter_application :
  {
    calcmeter_application_start = .;
    *libcalcmeter_app.a:*(.text .text.*)
    *libcalcmeter_bench.a:*(.text .text.*)
    calcmeter_application_end = .;
  }
}
INSERT BEFORE .text;

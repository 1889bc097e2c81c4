# The start-up entry "lmsx" and its steps. It creates the objects of the
# modules it links; the tools' module gives it the image-source interface.
# ProductManager stays undefined in the library: it resolves at load time
# from the product module the loader loaded first. The tests link one, with
# the barcode kit that product carries.
lmsx_module(Startline DIR firmware/boot/startline
            LINKS Watchpost Hostlink Fieldlink Runkeeper Framewell Ironlayer Portstead Rootwork Setbook Relaymix Notewell Modloader Gaugeworks)
if(TARGET Startline_tests)
  target_link_libraries(Startline_tests PRIVATE R8Quay lmsx_barcode)
endif()
